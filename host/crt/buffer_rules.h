// How the Windows functions fit a formatted text into the caller's buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/crt/msvcrt_format.h"

namespace host::crt {

// wsprintfA writes at most 1024 bytes: 1023 characters and the terminator.
inline constexpr std::size_t kWsprintfBuffer = 1024;
inline constexpr std::size_t kWsprintfKeep = kWsprintfBuffer - 1;

// msvcrt's _snprintf into `count` characters: the text and its NUL when it is shorter;
// exactly `count` characters and no NUL otherwise, returning -1 when the text was cut.
struct SnprintfWrite {
    std::size_t bytes;     // characters of the text to copy
    bool terminator;       // a NUL after them
    int32_t result;
};

inline SnprintfWrite snprintf_write(const Formatted& f, uint64_t count) {
    if (f.length < count) return {f.text.size(), true, static_cast<int32_t>(f.length)};
    auto bytes = static_cast<std::size_t>(count);
    return {bytes, false, f.length == count ? static_cast<int32_t>(count) : -1};
}

}  // namespace host::crt
