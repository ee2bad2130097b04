// Control side of the native stand-ins for the Windows functions a module imports.
#pragma once

#include <cstdint>

extern "C" {
using StandinSoundSink = void (*)(void* context, const char* sound, const void* module,
                                  uint32_t flags);
void win32_standins_set_sound_sink(StandinSoundSink sink, void* context);
}
