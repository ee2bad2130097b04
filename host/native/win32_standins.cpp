// Native stand-ins for wsprintfA, PlaySoundA and msvcrt's _snprintf, with the bounds and
// termination rules of the real functions, so the native module meets the same edges.
#include "host/native/win32_standins.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#define STANDIN_EXPORT __attribute__((visibility("default")))

namespace {
StandinSoundSink g_sink = nullptr;
void* g_context = nullptr;
constexpr std::size_t kWsprintfLimit = 1024;  // wsprintfA never writes more
}  // namespace

extern "C" {

STANDIN_EXPORT void win32_standins_set_sound_sink(StandinSoundSink sink, void* context) {
    g_sink = sink;
    g_context = context;
}

STANDIN_EXPORT int wsprintfA(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(out, kWsprintfLimit, format, args);
    va_end(args);
    // Like wsprintfA: the number of characters stored, not the untruncated length.
    return length < 0 ? length : std::min(length, static_cast<int>(kWsprintfLimit) - 1);
}

STANDIN_EXPORT int PlaySoundA(const char* sound, void* module, uint32_t flags) {
    if (g_sink != nullptr) g_sink(g_context, sound, module, flags);
    return 1;
}

// msvcrt: at most `count` characters; a terminator only if the text is shorter.
STANDIN_EXPORT int _snprintf(char* out, std::size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return -1;
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    std::size_t size = static_cast<std::size_t>(length);
    if (size < count) {
        std::memcpy(out, text.data(), size + 1);
        return length;
    }
    std::memcpy(out, text.data(), count);
    return size == count ? length : -1;
}

}  // extern "C"
