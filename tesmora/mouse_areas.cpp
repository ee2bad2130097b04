// The unit's mouse list: parent, the 11 control areas, end. No area repeats while held,
// the ADF knob included.
#include "frame/tables.h"
#include "tesmora/adf_transponder.h"

namespace tesmora {

using frame::kClick;
using frame::kCursorDown;
using frame::kCursorHand;
using frame::kCursorUp;
using frame::mouse_area;
using frame::send_key_event;

// clang-format off
constinit frame::MouseRect mouse_list[13] = {
    frame::mouse_boundary(frame::kMouseParent),
    mouse_area( 13,  74, 26, 17, kCursorUp,   kClick, send_key_event<sim::key::adf_hundreds_inc>),  // S1/1
    mouse_area( 46,  73, 27, 18, kCursorUp,   kClick, send_key_event<sim::key::adf_tens_inc>),  // S2/2
    mouse_area( 78,  74, 25, 16, kCursorUp,   kClick, send_key_event<sim::key::adf_units_inc>),  // S3/3
    mouse_area(127, 156, 24, 12, kCursorUp,   kClick, code_digit1_click),      // code digit 1
    mouse_area(157, 156, 23, 12, kCursorUp,   kClick, code_digit2_click),      // code digit 2
    mouse_area(188, 153, 22, 14, kCursorUp,   kClick, code_digit3_click),      // code digit 3
    mouse_area(217, 156, 26, 13, kCursorUp,   kClick, code_digit4_click),      // code digit 4
    mouse_area( 72, 107, 27, 18, kCursorHand, kClick, vfr_click),              // VFR
    mouse_area(367, 147, 33, 21, kCursorHand, kClick, power_click),            // ON
    mouse_area( 21,  19, 44, 22, kCursorUp,   kClick, send_key_event<sim::key::adf_tenths_inc>),  // ADF knob, upper
    mouse_area( 25,  50, 37, 17, kCursorDown, kClick, send_key_event<sim::key::adf_tenths_dec>),  // ADF knob, lower
    frame::mouse_boundary(frame::kMouseEnd),
};
// clang-format on

}  // namespace tesmora
