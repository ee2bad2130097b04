// The radio stack's mouse list: parent, the 26 control areas, end.
#include "brevanolis/radio_stack.h"
#include "frame/tables.h"

namespace brevanolis {

using frame::kClick;
using frame::kClickRepeat;
using frame::kCursorDown;
using frame::kCursorHand;
using frame::kCursorUp;
using frame::mouse_area;
using frame::send_key_event;

// clang-format off
constinit frame::MouseRect mouse_list[28] = {
    frame::mouse_boundary(frame::kMouseParent),
    mouse_area( 17,  81, 23, 30, kCursorHand, kClick, send_key_event<66372>),        // COM STBY 1
    mouse_area(355, 327, 42, 28, kCursorHand, kClick, power_click),                   // ON
    mouse_area( 18, 254, 22, 27, kCursorHand, kClick, send_key_event<66448>),        // NAV STBY 1
    mouse_area( 49,  80, 20, 29, kCursorHand, kClick, send_key_event<66444>),        // COM STBY 2
    mouse_area( 51, 254, 19, 28, kCursorHand, kClick, send_key_event<66452>),        // NAV STBY 2
    mouse_area( 92, 296, 47, 25, kCursorHand, kClick, dme1_click),                    // DME 1
    mouse_area(156, 298, 44, 22, kCursorHand, kClick, knt1_click),                    // KNT 1
    mouse_area(289, 298, 46, 20, kCursorHand, kClick, dme2_click),                    // DME 2
    mouse_area(354, 295, 45, 22, kCursorHand, kClick, knt2_click),                    // KNT 2
    mouse_area( 10,  10, 30, 25, kCursorUp,   kClickRepeat, send_key_event<65637>),  // COM 1 left, upper
    mouse_area( 10,  40, 30, 25, kCursorDown, kClickRepeat, send_key_event<65636>),  // COM 1 left, lower
    mouse_area( 45,  10, 30, 25, kCursorUp,   kClickRepeat, send_key_event<65639>),  // COM 1 right, upper
    mouse_area( 45,  40, 30, 25, kCursorDown, kClickRepeat, send_key_event<65638>),  // COM 1 right, lower
    mouse_area( 10, 120, 30, 30, kCursorUp,   kClickRepeat, send_key_event<66437>),  // COM 2 left, upper
    mouse_area( 10, 152, 30, 23, kCursorDown, kClickRepeat, send_key_event<66436>),  // COM 2 left, lower
    mouse_area( 45, 120, 30, 30, kCursorUp,   kClickRepeat, send_key_event<66440>),  // COM 2 right, upper
    mouse_area( 45, 152, 30, 23, kCursorDown, kClickRepeat, send_key_event<66438>),  // COM 2 right, lower
    mouse_area( 10, 180, 30, 30, kCursorUp,   kClickRepeat, send_key_event<65641>),  // NAV 1 left, upper
    mouse_area( 10, 215, 30, 25, kCursorDown, kClickRepeat, send_key_event<65640>),  // NAV 1 left, lower
    mouse_area( 45, 180, 30, 25, kCursorUp,   kClickRepeat, send_key_event<65643>),  // NAV 1 right, upper
    mouse_area( 45, 215, 30, 25, kCursorDown, kClickRepeat, send_key_event<65642>),  // NAV 1 right, lower
    mouse_area( 10, 290, 30, 30, kCursorUp,   kClickRepeat, send_key_event<65645>),  // NAV 2 left, upper
    mouse_area( 10, 325, 30, 25, kCursorDown, kClickRepeat, send_key_event<65644>),  // NAV 2 left, lower
    mouse_area( 45, 290, 30, 30, kCursorUp,   kClickRepeat, send_key_event<65647>),  // NAV 2 right, upper
    mouse_area( 45, 325, 30, 25, kCursorDown, kClickRepeat, send_key_event<65646>),  // NAV 2 right, lower
    mouse_area(226, 296, 34, 20, kCursorHand, kClick, atc_click),                     // ATC
    frame::mouse_boundary(frame::kMouseEnd),
};
// clang-format on

}  // namespace brevanolis
