// WINMM.dll: PlaySoundA, recorded for the host instead of played.
#include "host/limits.h"
#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

// BOOL PlaySoundA(const char* sound, HMODULE module, DWORD flags)
StubResult PlaySoundA_(StubContext& ctx, GuestPtr sound, uint32_t module, uint32_t flags) {
    SoundRequest request;
    if (!sound.null()) {
        request.sound = ctx.read_string(sound.address, limits::kSoundNameBytes + 1);
        // Longer than any path Windows opens: the call fails there too, and nothing plays.
        if (request.sound.size() > limits::kSoundNameBytes) return StubResult::integer(0);
    }
    request.module = module;
    request.flags = flags;
    ctx.play_sound(request);
    return StubResult::integer(1);
}

constexpr StubSpec kStubs[] = {
    stdcall_stub<&PlaySoundA_>("PlaySoundA"),
};

}  // namespace

const StubLibrary kWinmm{"winmm", kStubs};

}  // namespace host::stubs
