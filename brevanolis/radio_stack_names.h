// What each entry of the radio stack's mouse list does, in words, index for index with
// `mouse_list` (the parent and end entries have none). Nothing in the module uses them: the
// live panel shows them as tooltips and on its keyboard controls.
#pragma once

namespace brevanolis {

inline constexpr const char* control_names[28] = {
    nullptr,
    "COM 1, swap standby and active",
    "Power on/off",
    "NAV 1, swap standby and active",
    "COM 2, swap standby and active",
    "NAV 2, swap standby and active",
    "DME 1, distance mode",
    "DME 1, speed mode (knots)",
    "DME 2, distance mode",
    "DME 2, speed mode (knots)",
    "COM 1 standby, MHz up",
    "COM 1 standby, MHz down",
    "COM 1 standby, kHz up",
    "COM 1 standby, kHz down",
    "COM 2 standby, MHz up",
    "COM 2 standby, MHz down",
    "COM 2 standby, kHz up",
    "COM 2 standby, kHz down",
    "NAV 1 standby, MHz up",
    "NAV 1 standby, MHz down",
    "NAV 1 standby, kHz up",
    "NAV 1 standby, kHz down",
    "NAV 2 standby, MHz up",
    "NAV 2 standby, MHz down",
    "NAV 2 standby, kHz up",
    "NAV 2 standby, kHz down",
    "ATC menu",
    nullptr,
};

}  // namespace brevanolis
