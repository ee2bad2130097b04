// The emulator's two forms of the one hex formatter: addresses padded to 8 digits, and short
// values such as a panel-table offset.
#pragma once

#include <cstdint>
#include <string>

#include "host/base/hex.h"

namespace host::emu {

inline std::string hex(uint64_t value) { return host::hex(value, {.digits = 8}); }  // 0x0001a2b0
inline std::string short_hex(uint64_t value) { return host::hex(value); }          // 0x94

}  // namespace host::emu
