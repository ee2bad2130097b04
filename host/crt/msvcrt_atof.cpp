#include "host/crt/msvcrt_atof.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace host::crt {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double atof(std::string_view text) {
    std::size_t at = 0;
    auto peek = [&] { return at < text.size() ? text[at] : '\0'; };
    while (is_space(peek())) ++at;
    bool negative = peek() == '-';
    if (peek() == '-' || peek() == '+') ++at;

    std::string number;  // digits '.' digits 'e' exponent: what from_chars reads
    std::size_t integer_digits = 0, fraction_digits = 0;
    while (is_digit(peek())) {
        number.push_back(text[at++]);
        ++integer_digits;
    }
    if (peek() == '.') {
        number.push_back(text[at++]);
        while (is_digit(peek())) {
            number.push_back(text[at++]);
            ++fraction_digits;
        }
    }
    if (integer_digits + fraction_digits == 0) return 0.0;

    // The exponent counts only when digits follow its letter and sign; msvcrt takes the
    // FORTRAN letter 'd' as well as 'e'.
    int64_t exponent = 0;
    std::size_t mark = at;
    if (peek() == 'e' || peek() == 'E' || peek() == 'd' || peek() == 'D') {
        ++at;
        bool exponent_negative = peek() == '-';
        if (peek() == '-' || peek() == '+') ++at;
        if (is_digit(peek())) {
            while (is_digit(peek())) exponent = std::min<int64_t>(exponent * 10 + (text[at++] - '0'), 100000);
            if (exponent_negative) exponent = -exponent;
            number += "e" + std::to_string(exponent);
        } else {
            at = mark;
        }
    }

    double magnitude = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (error == std::errc::result_out_of_range) {
        // Out of range means above the largest double or below half the smallest: the
        // position of the first nonzero digit tells which.
        std::string_view mantissa = std::string_view(number).substr(0, number.find('e'));
        std::size_t first = mantissa.find_first_of("123456789");
        if (first == std::string_view::npos) {
            magnitude = 0;
        } else {
            std::size_t point = std::min(mantissa.find('.'), mantissa.size());
            int64_t position = first < point ? static_cast<int64_t>(point - first) - 1
                                             : -static_cast<int64_t>(first - point);
            magnitude = exponent + position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace host::crt
