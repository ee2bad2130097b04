// The text msvcrt's printf gives a double under %f (Windows 98 to XP): the value is first
// cut to 17 significant digits, then that digit string is rounded half-up at the precision.
// Infinities and NaNs come out as the digit strings "1#INF", "1#IND", "1#QNAN" and "1#SNAN"
// and are rounded and zero-filled like any other digits.
#pragma once

#include <string>

namespace host::crt {

// `value` under %f with `precision` digits after the point (0 to limits::kMaxCrtPrecision),
// with its '-' sign but no other prefix and no padding. `force_point` is the '#' flag.
std::string fixed_text(double value, int precision, bool force_point);

}  // namespace host::crt
