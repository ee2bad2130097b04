// Bounds the host puts on what a module can make it do, each named once.
#pragma once

#include <cstddef>

namespace host::limits {

// --- C runtime formatting (host/crt) ---------------------------------------------------
// msvcrt cuts a printf precision to its conversion buffer of 512 characters.
inline constexpr int kMaxCrtPrecision = 512;
// Longest text a printf-family call may produce when no count bounds it (sprintf).
inline constexpr std::size_t kMaxUnboundedText = 1 << 20;
// Longest format, %s argument or atof text read from a module.
inline constexpr std::size_t kMaxGuestText = 1 << 20;

}  // namespace host::limits
