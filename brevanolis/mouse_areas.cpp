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
    mouse_area( 17,  81, 23, 30, kCursorHand, kClick, send_key_event<sim::key::com1_swap>),        // COM STBY 1
    mouse_area(355, 327, 42, 28, kCursorHand, kClick, power_click),                   // ON
    mouse_area( 18, 254, 22, 27, kCursorHand, kClick, send_key_event<sim::key::nav1_swap>),        // NAV STBY 1
    mouse_area( 49,  80, 20, 29, kCursorHand, kClick, send_key_event<sim::key::com2_swap>),        // COM STBY 2
    mouse_area( 51, 254, 19, 28, kCursorHand, kClick, send_key_event<sim::key::nav2_swap>),        // NAV STBY 2
    mouse_area( 92, 296, 47, 25, kCursorHand, kClick, dme1_click),                    // DME 1
    mouse_area(156, 298, 44, 22, kCursorHand, kClick, knt1_click),                    // KNT 1
    mouse_area(289, 298, 46, 20, kCursorHand, kClick, dme2_click),                    // DME 2
    mouse_area(354, 295, 45, 22, kCursorHand, kClick, knt2_click),                    // KNT 2
    mouse_area( 10,  10, 30, 25, kCursorUp,   kClickRepeat, send_key_event<sim::key::com1_whole_inc>),  // COM 1 left, upper
    mouse_area( 10,  40, 30, 25, kCursorDown, kClickRepeat, send_key_event<sim::key::com1_whole_dec>),  // COM 1 left, lower
    mouse_area( 45,  10, 30, 25, kCursorUp,   kClickRepeat, send_key_event<sim::key::com1_fraction_inc>),  // COM 1 right, upper
    mouse_area( 45,  40, 30, 25, kCursorDown, kClickRepeat, send_key_event<sim::key::com1_fraction_dec>),  // COM 1 right, lower
    mouse_area( 10, 120, 30, 30, kCursorUp,   kClickRepeat, send_key_event<sim::key::com2_whole_inc>),  // COM 2 left, upper
    mouse_area( 10, 152, 30, 23, kCursorDown, kClickRepeat, send_key_event<sim::key::com2_whole_dec>),  // COM 2 left, lower
    mouse_area( 45, 120, 30, 30, kCursorUp,   kClickRepeat, send_key_event<sim::key::com2_fraction_inc>),  // COM 2 right, upper
    mouse_area( 45, 152, 30, 23, kCursorDown, kClickRepeat, send_key_event<sim::key::com2_fraction_dec>),  // COM 2 right, lower
    mouse_area( 10, 180, 30, 30, kCursorUp,   kClickRepeat, send_key_event<sim::key::nav1_whole_inc>),  // NAV 1 left, upper
    mouse_area( 10, 215, 30, 25, kCursorDown, kClickRepeat, send_key_event<sim::key::nav1_whole_dec>),  // NAV 1 left, lower
    mouse_area( 45, 180, 30, 25, kCursorUp,   kClickRepeat, send_key_event<sim::key::nav1_fraction_inc>),  // NAV 1 right, upper
    mouse_area( 45, 215, 30, 25, kCursorDown, kClickRepeat, send_key_event<sim::key::nav1_fraction_dec>),  // NAV 1 right, lower
    mouse_area( 10, 290, 30, 30, kCursorUp,   kClickRepeat, send_key_event<sim::key::nav2_whole_inc>),  // NAV 2 left, upper
    mouse_area( 10, 325, 30, 25, kCursorDown, kClickRepeat, send_key_event<sim::key::nav2_whole_dec>),  // NAV 2 left, lower
    mouse_area( 45, 290, 30, 30, kCursorUp,   kClickRepeat, send_key_event<sim::key::nav2_fraction_inc>),  // NAV 2 right, upper
    mouse_area( 45, 325, 30, 25, kCursorDown, kClickRepeat, send_key_event<sim::key::nav2_fraction_dec>),  // NAV 2 right, lower
    mouse_area(226, 296, 34, 20, kCursorHand, kClick, atc_click),                     // ATC
    frame::mouse_boundary(frame::kMouseEnd),
};
// clang-format on

}  // namespace brevanolis
