// The simulator's numbers that the gauges and the host share: host variable tokens and key
// event ids. Plain enums so that a value reads as the simulator's own 32-bit id wherever a
// table or a template argument needs one.
#pragma once

#include <cstdint>

namespace sim {

// Host variable tokens.
namespace var {
enum Token : uint32_t {
    tick_count = 1,            // the host's tick counter, 18 per second
    adf_frequency = 16,        // BCD: hundreds, tens, units
    adf_extended = 18,         // BCD: thousands in bits 8-11, tenths in bits 0-3
    adf_signal = 20,
    com1_active = 23,          // BCD 1dd.dd
    nav1_active = 24,
    nav2_active = 27,
    dme1_distance = 31,
    dme1_speed = 32,
    dme2_distance = 35,
    dme2_speed = 36,
    xpdr_code = 38,            // BCD, digits 0-7
    cdi1_deflection = 40,
    nav1_signal = 49,
    cdi2_deflection = 50,
    nav2_signal = 58,
    nav2_bearing = 59,         // relative to heading
    heading = 81,
    minutes = 374,
    nav1_bearing = 550,        // relative to heading
    com1_standby = 617,
    supply = 773,              // electrical supply: 0.0 is off
    ground_speed = 832,        // metres per second
    com2_active = 870,
    com2_standby = 871,
    nav1_standby = 872,
    nav2_standby = 873,
    com1_selected = 874,
    com2_selected = 875,
    com_both_selected = 876,
};
}  // namespace var

// Key event ids the gauges send.
namespace key {
enum Event : uint32_t {
    atc_menu = 65564,
    com1_whole_dec = 65636,
    com1_whole_inc = 65637,
    com1_fraction_dec = 65638,
    com1_fraction_inc = 65639,
    nav1_whole_dec = 65640,
    nav1_whole_inc = 65641,
    nav1_fraction_dec = 65642,
    nav1_fraction_inc = 65643,
    nav2_whole_dec = 65644,
    nav2_whole_inc = 65645,
    nav2_fraction_dec = 65646,
    nav2_fraction_inc = 65647,
    adf_hundreds_inc = 65648,
    adf_tens_inc = 65649,
    adf_units_inc = 65650,
    xpdr_digit1_inc = 65651,
    xpdr_digit2_inc = 65652,
    xpdr_digit3_inc = 65653,
    xpdr_digit4_inc = 65654,
    xpdr_set = 65715,
    on_press_first = 66122,   // the ON button sends these two, then xpdr_set
    on_press_second = 66123,
    com1_swap = 66372,
    com2_whole_dec = 66436,
    com2_whole_inc = 66437,
    com2_fraction_dec = 66438,
    com2_fraction_inc = 66440,
    com2_swap = 66444,
    nav1_swap = 66448,
    nav2_swap = 66452,
    adf_tenths_dec = 66461,
    adf_tenths_inc = 66462,
};
}  // namespace key

}  // namespace sim
