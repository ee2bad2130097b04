// printf-style formatting with the arguments taken from the guest stack. Each conversion is
// formatted by the host's snprintf, so the text is what glibc makes of the same values.
#pragma once

#include <string>

#include "host/stubs/stub_api.h"

namespace host::stubs {

enum class PrintfDialect {
    crt,       // msvcrt printf family: the full set of conversions
    wsprintf,  // USER32 wsprintfA: integers, characters and strings only
};

// Formats `format` with the arguments that start at argument word `first_arg`.
std::string guest_printf(StubContext& ctx, const std::string& format, unsigned first_arg,
                         PrintfDialect dialect);

// Longest format or %s text read from the guest.
constexpr std::size_t kMaxGuestText = 1 << 20;

}  // namespace host::stubs
