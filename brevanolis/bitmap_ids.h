// The radio stack's bitmap resource ids: the element tables draw them, the artwork generator
// makes them. An icon's images take consecutive ids from its first.
#pragma once

#include <cstdint>

namespace brevanolis::bitmap {

inline constexpr uint16_t faceplate = 0x3000;
inline constexpr uint16_t cdi_marker = 0x3100;
inline constexpr uint16_t dme_label = 0x3200;       // "DME", "SPD"
inline constexpr uint16_t dme_unit = 0x2100;        // "NM", "KT"
inline constexpr uint16_t on_button = 0x2300;       // raised, pressed
inline constexpr uint16_t com_active_lamp = 0x2400;  // off, COM1, COM2, both
inline constexpr uint16_t nav_active_lamp = 0x1500;  // off, NAV1, NAV2, both
inline constexpr uint16_t screen_mask = 0x1700;     // grey, clear
inline constexpr uint16_t dme1_button = 0x3400;     // raised, pressed, pressed unlit
inline constexpr uint16_t knt1_button = 0x3500;
inline constexpr uint16_t dme2_button = 0x3600;
inline constexpr uint16_t knt2_button = 0x3700;
inline constexpr uint16_t atc_button = 0x3800;

}  // namespace brevanolis::bitmap
