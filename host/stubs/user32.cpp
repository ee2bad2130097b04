// USER32.dll: wsprintfA, the one user-interface function a module imports.
#include "host/crt/buffer_rules.h"
#include "host/stubs/guest_printf.h"
#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

// int wsprintfA(char* out, const char* format, ...): cdecl despite the WINAPI family; the
// text is cut to 1023 characters and always terminated; returns the characters stored.
StubResult wsprintfA_(StubContext& ctx, GuestPtr out, GuestPtr format, VarArgs args) {
    crt::Formatted f = guest_printf(ctx, format, args, crt::Dialect::wsprintf, crt::kWsprintfKeep);
    ctx.write_memory(out.address, f.text.c_str(), f.text.size() + 1);
    return StubResult::integer(static_cast<uint32_t>(f.text.size()));
}

constexpr StubSpec kStubs[] = {
    cdecl_stub<&wsprintfA_>("wsprintfA"),
};

}  // namespace

const StubLibrary kUser32{"user32", kStubs};

}  // namespace host::stubs
