// What each entry of the unit's mouse list does, in words, index for index with `mouse_list`
// (the parent and end entries have none). Nothing in the module uses them: the live panel
// shows them as tooltips and on its keyboard controls.
#pragma once

namespace tesmora {

inline constexpr const char* control_names[13] = {
    nullptr,
    "ADF, hundreds of kHz up",
    "ADF, tens of kHz up",
    "ADF, units of kHz up",
    "Transponder code, digit 1 up",
    "Transponder code, digit 2 up",
    "Transponder code, digit 3 up",
    "Transponder code, digit 4 up",
    "Transponder VFR code (1200)",
    "Power on/off",
    "ADF knob, tenths of kHz up",
    "ADF knob, tenths of kHz down",
    nullptr,
};

}  // namespace tesmora
