// msvcrt's atof: leading white space, a sign, decimal digits with an optional point and an
// optional exponent after 'e' or 'd' (either case); nothing else is read (no hexadecimal
// floats, no "inf" or "nan" words).
#pragma once

#include <string_view>

namespace host::crt {

// 0 when no digits start the text; an overflow gives an infinity, an underflow a zero,
// both with the text's sign.
double atof(std::string_view text);

}  // namespace host::crt
