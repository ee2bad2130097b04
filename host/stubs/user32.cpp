// USER32.dll: wsprintfA, the one user-interface function a module imports.
#include <algorithm>

#include "host/stubs/guest_printf.h"
#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

constexpr std::size_t kWsprintfBuffer = 1024;  // bytes, terminator included

// int wsprintfA(char* out, const char* format, ...): cdecl despite the WINAPI family; the
// text is cut to 1023 characters and always terminated; returns the characters stored.
StubResult wsprintfA_(StubContext& ctx) {
    uint32_t out = ctx.arg(0);
    std::string format = ctx.read_string(ctx.arg(1), kMaxGuestText + 1);
    if (format.size() > kMaxGuestText) throw HostError(ctx.current_stub() + ": format is not terminated");
    std::string text = guest_printf(ctx, format, 2, PrintfDialect::wsprintf);
    text.resize(std::min(text.size(), kWsprintfBuffer - 1));
    ctx.write_memory(out, text.c_str(), text.size() + 1);
    return StubResult::integer(static_cast<uint32_t>(text.size()));
}

using enum CallConv;
constexpr StubSpec kStubs[] = {
    // name        convention  fixed words  varargs  implementation
    {"wsprintfA",  cdecl_,     2,           true,    wsprintfA_},
};

}  // namespace

const StubLibrary kUser32{"user32", kStubs};

}  // namespace host::stubs
