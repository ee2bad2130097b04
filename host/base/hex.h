// Numbers in hexadecimal for messages, listings and file names: 0x1f, 0x0000001F, 1f.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

struct HexForm {
    int digits = 0;      // at least this many, zero-padded
    bool upper = false;  // A-F instead of a-f
    bool prefix = true;  // "0x" in front
};

inline std::string hex(uint64_t value, HexForm form = {}) {
    char text[32];
    std::snprintf(text, sizeof text, form.upper ? "%s%0*llX" : "%s%0*llx", form.prefix ? "0x" : "",
                  form.digits < 0 ? 0 : form.digits > 16 ? 16 : form.digits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace host
