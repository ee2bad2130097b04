// Addresses and values in the emulator's messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host::emu {

inline std::string hex(uint64_t value) {  // 0x0001a2b0
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

inline std::string short_hex(uint64_t value) {  // 0x94
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace host::emu
