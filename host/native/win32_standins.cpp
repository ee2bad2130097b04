// Native stand-ins for wsprintfA, PlaySoundA and msvcrt's _snprintf, _vsnprintf and atof.
// They format through the same msvcrt engine as the emulated module's stubs, so both
// backends show the same texts and meet the same buffer edges.
#include "host/native/win32_standins.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "host/crt/buffer_rules.h"
#include "host/crt/msvcrt_atof.h"
#include "host/crt/msvcrt_format.h"
#include "host/limits.h"
#include "host/base/host_error.h"

// Keeps these functions visible to the dynamic linker even if the rest is built with hidden
// visibility.
#define STANDIN_EXPORT __attribute__((visibility("default")))

namespace {

// One sink serves the whole process, and a later registration replaces the earlier one.
StandinSoundSink g_sink = nullptr;
void* g_context = nullptr;

// The variable arguments of a native call, as the module passed them.
class NativeArgs final : public host::crt::FormatArgs {
public:
    // Works on its own copy, so the caller's list is not advanced. The copy needs its own va_end,
    // and copying the object is barred because that would end one list twice.
    explicit NativeArgs(va_list args) { va_copy(args_, args); }
    ~NativeArgs() override { va_end(args_); }
    NativeArgs(const NativeArgs&) = delete;
    NativeArgs& operator=(const NativeArgs&) = delete;

    // Each accessor consumes the next argument, so they must be called in the order and with the
    // types the format asks for.
    int32_t int32() override { return va_arg(args_, int32_t); }
    int64_t int64() override { return va_arg(args_, long long); }
    double real() override { return va_arg(args_, double); }
    std::optional<std::string> text(std::size_t limit) override {
        const char* s = va_arg(args_, const char*);
        if (s == nullptr) return std::nullopt;
        // Reads at most limit characters, so the text need not be terminated within them: "abcdef"
        // with a limit of 3 gives "abc". A null pointer is reported as no text, leaving its
        // display to the formatter.
        return std::string(s, strnlen(s, limit));
    }

private:
    va_list args_;
};

host::crt::Formatted format(const char* function, host::crt::Dialect dialect, const char* format,
                            va_list args, std::size_t keep) {
    NativeArgs native(args);
    try {
        return host::crt::format(dialect, format, native, keep);
    } catch (const host::crt::FormatError& e) {
        // Adds the function name and the format text, so the error shows which call in the module
        // failed.
        throw host::HostError(std::string(function) + ": " + e.what() + " in format \"" + format + "\"");
    }
}

// _snprintf and _vsnprintf by msvcrt's rules (host/crt/buffer_rules.h).
int counted(const char* function, char* out, std::size_t count, const char* format_text, va_list args) {
    bool null_buffer = out == nullptr;
    host::crt::Formatted f = format(function, host::crt::Dialect::msvcrt, format_text, args,
                                    host::crt::snprintf_keep(null_buffer, count));
    if (host::crt::snprintf_too_long(f, count, null_buffer))
        throw host::HostError(std::string(function) + ": output of " + std::to_string(f.length) +
                              " characters is too long");
    host::crt::SnprintfWrite w = host::crt::snprintf_write(f, count, null_buffer);
    // The terminator is copied from the end of c_str(): 3 bytes with a terminator copy 4. When the
    // rules give none, the module's buffer is left unterminated.
    std::size_t bytes = w.bytes + (w.terminator ? 1 : 0);
    if (bytes > 0) std::memcpy(out, f.text.c_str(), bytes);  // a NULL buffer takes none
    return w.result;
}

}  // namespace

extern "C" {

STANDIN_EXPORT void win32_standins_set_sound_sink(StandinSoundSink sink, void* context) {
    g_sink = sink;
    g_context = context;
}

STANDIN_EXPORT int wsprintfA(char* out, const char* format_text, ...) {
    va_list args;
    va_start(args, format_text);
    host::crt::Formatted f;
    try {
        f = format("wsprintfA", host::crt::Dialect::wsprintf, format_text, args, host::crt::kWsprintfKeep);
    } catch (...) {
        // va_end must run in the function that called va_start, so it is done on the throwing path
        // too. _snprintf below does the same.
        va_end(args);
        throw;
    }
    va_end(args);
    // The call has no buffer size, so out must have room for the text and its terminator. For
    // "abc" it copies 4 bytes and returns 3.
    std::memcpy(out, f.text.c_str(), f.text.size() + 1);
    return static_cast<int>(f.text.size());
}

STANDIN_EXPORT int PlaySoundA(const char* sound, void* module, uint32_t flags) {
    if (g_sink != nullptr) g_sink(g_context, sound, module, flags);
    // Reports success whether or not a sink is set.
    return 1;
}

STANDIN_EXPORT int _vsnprintf(char* out, std::size_t count, const char* format_text, va_list args) {
    return counted("_vsnprintf", out, count, format_text, args);
}

STANDIN_EXPORT int _snprintf(char* out, std::size_t count, const char* format_text, ...) {
    va_list args;
    va_start(args, format_text);
    int result;
    try {
        result = counted("_snprintf", out, count, format_text, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return result;
}

STANDIN_EXPORT double win32_standin_atof(const char* text) {
    // The length is capped, so an unterminated text is not scanned beyond kMaxGuestText
    // characters.
    return host::crt::atof(std::string_view(text, strnlen(text, host::limits::kMaxGuestText)));
}

}  // extern "C"
