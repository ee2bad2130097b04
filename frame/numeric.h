// Number conversions with a defined result for every input.
#pragma once

#include <cstdint>

namespace frame {

// Rounds to a 32-bit float. The store through a volatile float forces the rounding on
// x87, which would otherwise keep 80-bit intermediates.
[[gnu::always_inline]] inline float to_single(double value) {
    constexpr double kOverflow = 0x1.ffffffp127;  // halfway past FLT_MAX rounds to infinity
    if (__builtin_fabs(value) >= kOverflow) value = __builtin_copysign(__builtin_inf(), value);
    volatile float rounded = static_cast<float>(value);
    return rounded;
}

// Truncates toward zero; NaN gives 0 and values beyond the range saturate.
inline int32_t truncate_to_i32(double value) {
    if (value != value) return 0;
    if (value >= 2147483648.0) return INT32_MAX;
    if (value <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Adds as a 32-bit two's-complement sum.
inline int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The BCD word held in the low half of a host variable's value.
inline uint32_t bcd_word(double value) {
    uint32_t word;
    __builtin_memcpy(&word, &value, sizeof word);
    return word;
}

}  // namespace frame
