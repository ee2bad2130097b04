// WINMM.dll: PlaySoundA, recorded for the host instead of played.
#include "host/exchange/system_dlls.h"
#include "host/limits.h"
#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

// BOOL PlaySoundA(const char* sound, HMODULE module, DWORD flags)
StubResult PlaySoundA_(StubContext& ctx) {
    SoundRequest request;
    uint32_t name = ctx.arg(0);
    if (name != 0) {
        request.sound = ctx.read_string(name, limits::kSoundNameBytes + 1);
        // Longer than any path Windows opens: the call fails there too, and nothing plays.
        if (request.sound.size() > limits::kSoundNameBytes) return StubResult::integer(0);
    }
    request.module = ctx.arg(1);
    request.flags = ctx.arg(2);
    ctx.play_sound(request);
    return StubResult::integer(1);
}

using enum CallConv;
constexpr StubSpec kStubs[] = {
    // name         convention  fixed words  varargs  implementation
    {"PlaySoundA",  stdcall_,   3,           false,   PlaySoundA_},
};

}  // namespace

const StubLibrary kWinmm{kWinmmDll, kStubs};

}  // namespace host::stubs
