#include "host/crt/msvcrt_fixed.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "host/limits.h"

namespace host::crt {
namespace {

constexpr int kSignificantDigits = 17;
// A double's exact decimal expansion never has more significant digits than this.
constexpr int kExactDigits = 767;

// Significant digits and the position of the decimal point: value = 0.<mantissa> * 10^decpt.
struct DigitString {
    bool negative = false;
    std::string mantissa;
    int decpt = 0;
};

// What msvcrt's internal conversion yields for an infinity or a NaN, by the x87 classes:
// the negative quiet NaN with no payload is the "indefinite" value of invalid operations.
std::string special_mantissa(double value) {
    if (std::isinf(value)) return "1#INF";
    uint64_t bits = std::bit_cast<uint64_t>(value);
    constexpr uint64_t kQuietBit = uint64_t{1} << 51;
    constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
    if ((bits & kQuietBit) == 0) return "1#SNAN";
    if (std::signbit(value) && (bits & kFraction) == kQuietBit) return "1#IND";
    return "1#QNAN";
}

// The first `count` significant digits of |value| (finite, nonzero) and the decimal exponent
// of the first, written by to_chars in scientific form with `count` digits.
int scientific_digits(double magnitude, int count, std::string& digits) {
    std::string text(static_cast<std::size_t>(count) + 16, '\0');
    auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                      std::chars_format::scientific, count - 1);
    if (error != std::errc()) throw std::logic_error("to_chars failed for a finite double");
    text.resize(static_cast<std::size_t>(end - text.data()));
    std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits.push_back(text[i]);
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    return exponent;
}

// 17 significant digits, rounded half-up from the exact value.
DigitString seventeen_digits(double value) {
    DigitString d;
    d.negative = std::signbit(value);
    if (!std::isfinite(value)) {
        d.mantissa = special_mantissa(value);
        d.decpt = 1;
        return d;
    }
    if (value == 0) {
        d.mantissa = "0";
        return d;
    }
    double magnitude = std::fabs(value);
    // Two digits more, correctly rounded, settle the rounding unless they read "50": then
    // the exact value may lie on either side of the half, and the exact digits decide.
    std::string digits;
    int exponent = scientific_digits(magnitude, kSignificantDigits + 2, digits);
    if (digits.compare(kSignificantDigits, 2, "50") == 0)
        exponent = scientific_digits(magnitude, kExactDigits, digits);
    bool round_up = digits[kSignificantDigits] >= '5';
    digits.resize(kSignificantDigits);
    if (round_up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        } else {
            ++digits[i - 1];
        }
    }
    d.mantissa = digits;
    d.decpt = exponent + 1;
    return d;
}

// `digits` characters of the mantissa (zeros past its end), rounded half-up on the next one
// as characters: the letters of "1#INF" round too ('I' becomes 'J', '#' becomes '$').
// No rounding when fewer than no digits are wanted: that digit is never shown. A carry out
// of the first digit moves the decimal point one place right.
std::string rounded_digits(DigitString& d, int digits) {
    std::string out = "0";  // room for a carry out of the first digit
    std::size_t next = 0;
    for (int i = 0; i < digits; ++i) out.push_back(next < d.mantissa.size() ? d.mantissa[next++] : '0');
    if (digits >= 0 && next < d.mantissa.size() && d.mantissa[next] >= '5') {
        std::size_t i = out.size() - 1;
        while (out[i] == '9') out[i--] = '0';
        ++out[i];
    }
    if (out[0] == '1')
        ++d.decpt;
    else
        out.erase(0, 1);
    return out;
}

}  // namespace

std::string fixed_text(double value, int precision, bool force_point) {
    precision = std::clamp(precision, 0, limits::kMaxCrtPrecision);
    DigitString d = seventeen_digits(value);
    std::string digits = rounded_digits(d, precision + d.decpt);
    std::string out;
    if (d.negative) out.push_back('-');
    std::size_t used = 0;
    if (d.decpt <= 0) {
        out.push_back('0');
    } else {
        used = static_cast<std::size_t>(d.decpt);
        out.append(digits, 0, used);
    }
    if (precision > 0) {
        out.push_back('.');
        if (d.decpt < 0) out.append(static_cast<std::size_t>(std::min(precision, -d.decpt)), '0');
        out.append(digits, used);
    } else if (force_point) {
        out.push_back('.');
    }
    return out;
}

}  // namespace host::crt
