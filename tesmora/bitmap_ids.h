// The ADF/transponder unit's bitmap resource ids: the element tables draw them, the artwork
// generator makes them. An icon's images take consecutive ids from its first.
#pragma once

#include <cstdint>

namespace tesmora::bitmap {

inline constexpr uint16_t faceplate = 0x1600;
inline constexpr uint16_t adf_active_lamp = 0x1100;  // off, "ACT"
inline constexpr uint16_t vfr_button = 0x1700;       // raised, pressed, pressed unlit
inline constexpr uint16_t on_button = 0x1800;        // raised, pressed
inline constexpr uint16_t selftest_screen = 0x2000;  // dark, five self-test steps, clear

}  // namespace tesmora::bitmap
