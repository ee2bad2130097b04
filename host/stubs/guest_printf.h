// printf-family calls of an emulated module: the format and its arguments are read from the
// guest, the text is made by the one msvcrt formatting engine (host/crt).
#pragma once

#include <string>

#include "host/crt/msvcrt_format.h"
#include "host/stubs/stub_api.h"

namespace host::stubs {

// The guest text at `address`, which must end within limits::kMaxGuestText characters.
std::string guest_text(StubContext& ctx, uint32_t address, const char* what);

// Formats the guest text `format` with the stub's variable arguments, keeping at most
// `keep` characters of the output. A format the engine refuses fails the call with a
// message naming the stub, the conversion and the format.
crt::Formatted guest_printf(StubContext& ctx, GuestPtr format, VarArgs args, crt::Dialect dialect, std::size_t keep);

// The same with the arguments in guest memory at `va_list`, as the v-functions take them.
crt::Formatted guest_vprintf(StubContext& ctx, GuestPtr format, GuestPtr va_list, crt::Dialect dialect,
                             std::size_t keep);

}  // namespace host::stubs
