// How the Windows functions fit a formatted text into the caller's buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/crt/msvcrt_format.h"
#include "host/limits.h"

namespace host::crt {

// wsprintfA writes at most 1024 bytes: 1023 characters and the terminator.
inline constexpr std::size_t kWsprintfBuffer = 1024;
inline constexpr std::size_t kWsprintfKeep = kWsprintfBuffer - 1;

// msvcrt's _snprintf and _vsnprintf into `count` characters: the text and its NUL when it is
// shorter; exactly `count` characters and no NUL otherwise, returning -1 when the text was
// cut. Into a NULL buffer they only count, whatever the count: nothing is written and the
// result is the whole length.
struct SnprintfWrite {
    std::size_t bytes;     // characters of the text to copy
    bool terminator;       // a NUL after them
    int32_t result;
};

// The characters of the output to build for the call.
inline std::size_t snprintf_keep(bool null_buffer, uint64_t count) {
    if (null_buffer) return 0;
    return static_cast<std::size_t>(std::min<uint64_t>(count, limits::kMaxUnboundedText + 1));
}

// More text than any guest buffer holds, or a length the result cannot say: a broken width
// or format, not a text to write.
inline bool snprintf_too_long(const Formatted& f, uint64_t count, bool null_buffer) {
    if (null_buffer) return f.length > limits::kMaxCountedText;
    return std::min(f.length, count) > limits::kMaxUnboundedText;
}

// `f` was built with snprintf_keep and passed snprintf_too_long.
inline SnprintfWrite snprintf_write(const Formatted& f, uint64_t count, bool null_buffer) {
    if (null_buffer) return {0, false, static_cast<int32_t>(f.length)};
    if (f.length < count) return {f.text.size(), true, static_cast<int32_t>(f.length)};
    auto bytes = static_cast<std::size_t>(count);
    return {bytes, false, f.length == count ? static_cast<int32_t>(count) : -1};
}

}  // namespace host::crt
