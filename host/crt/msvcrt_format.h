// printf-style formatting as the Windows 98 to XP system libraries do it: msvcrt's printf
// family and USER32's wsprintfA. Both backends format through this one engine, so the
// emulated module and the native build show the same texts, and those are Windows' texts.
// Only the conversions the modules need are implemented; any other is an error naming it.
// A conversion the format ends inside prints nothing, as in both libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/host_error.h"

namespace host::crt {

enum class Dialect {
    msvcrt,    // %d %i %u %o %x %X %c %s %f; flags "-+ #0"; '*'; lengths h, l, I64
    wsprintf,  // %d %i %u %x %X %c %s; flags "-#0"; lengths h, l; no floating point; a '*'
               // is no field but a character it prints
};

// Where the variable arguments come from: the guest's stack or a native va_list.
class FormatArgs {
public:
    virtual ~FormatArgs() = default;
    virtual int32_t int32() = 0;
    virtual int64_t int64() = 0;
    virtual double real() = 0;
    // A string argument's text up to its NUL or its first `limit` characters, whichever comes
    // first; nullopt for a null pointer.
    virtual std::optional<std::string> text(std::size_t limit) = 0;
};

// A format the engine does not take; the message names the conversion. A failure of the work
// like any other; the stubs and stand-ins catch it to add the function and the format.
class FormatError : public HostError {
public:
    using HostError::HostError;
};

struct Formatted {
    std::string text;     // the first characters of the output, at most the `keep` asked for
    uint64_t length = 0;  // the whole output's length; padding is counted, not built
};

// Formats `format`, keeping at most `keep` characters of the output. Throws FormatError.
Formatted format(Dialect dialect, std::string_view format, FormatArgs& args, std::size_t keep);

}  // namespace host::crt
