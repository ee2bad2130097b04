// The native stand-ins a native module build calls for msvcrt and USER32: the engine's texts
// through real C variable arguments and a va_list, and msvcrt's buffer rules on host memory.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/crt/buffer_rules.h"

extern "C" {
// These are declared by hand with C linkage, which carries no parameter types, so a signature that
// differs from the definition would still link. wsprintfA takes no count.
int wsprintfA(char* out, const char* format, ...);
int _snprintf(char* out, std::size_t count, const char* format, ...);
int _vsnprintf(char* out, std::size_t count, const char* format, va_list args);
double win32_standin_atof(const char* text);
}

namespace {

constexpr char kFill = '~';  // bytes the call must not touch

// A va_list can only be made inside a variadic function, so this wrapper builds one from its own
// arguments to reach _vsnprintf.
int vsnprintf_of(char* out, std::size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = _vsnprintf(out, count, format, args);
    va_end(args);
    return result;
}

enum class Entry { snprintf, vsnprintf, wsprintf };

// One table row. The closure hides the argument types, so rows with different arguments fit in one
// array and can be sent through more than one entry point.
struct Call {
    const char* source;
    const char* format;
    std::string expected;
    std::function<int(Entry, char*, std::size_t)> call;
};

template <typename... A>
Call row(const char* source, const char* format, std::string expected, A... args) {
    // The arguments are captured by copy because the closure runs after row() has returned. The
    // wsprintf case leaves the switch and ignores count.
    return {source, format, std::move(expected), [=](Entry entry, char* out, std::size_t count) {
                switch (entry) {
                    case Entry::snprintf:
                        return _snprintf(out, count, format, args...);
                    case Entry::vsnprintf:
                        return vsnprintf_of(out, count, format, args...);
                    case Entry::wsprintf:
                        break;
                }
                return wsprintfA(out, format, args...);
            }};
}

TEST(Win32Standins, PrintWhatWindowsPrints) {
    // In "%*1d" the star supplies 1 and the digit 1 is appended to it, giving width 11: ten spaces
    // and "3". A star value of -8 means left-justified in width 8, so "hello!" gets two spaces.
    const Call msvcrt[] = {
        row("ReactOS apitests crt/sprintf.c", "%%%", "%"),
        row("ReactOS apitests crt/sprintf.c", "%-*.6s|", "hello!  |", -8, "hello!"),
        row("Wine msvcrt/tests/printf.c test_sprintf", "%*1d", "          3", 1, 3),
        row("2.675 is 2.674999999999999822...", "%.2f %s", "2.67 kt", 2.675, "kt"),
    };
    // Here a star is not a width and takes no argument: "%*s|%d" prints "*s" as text and the 7
    // goes to %d.
    const Call user32[] = {
        row("ReactOS apitests crt/sprintf.c, USER32 build", "%%%", "%"),
        row("ReactOS apitests crt/sprintf.c, USER32 build", "%-*.6s", "*.6s", -8, "hello!"),
        row("inferred from ReactOS apitests crt/sprintf.c", "%*s|%d", "*s|7", 7),
    };
    auto check = [](Entry entry, const Call& c) {
        // The eight bytes beyond the stated count are guard space that must keep the fill.
        std::vector<char> buffer(host::crt::kWsprintfBuffer + 8, kFill);
        int result = c.call(entry, buffer.data(), host::crt::kWsprintfBuffer);
        std::string written(buffer.data(), buffer.size());
        EXPECT_EQ(result, static_cast<int>(c.expected.size())) << c.format << " (" << c.source << ")";
        // Compares the whole buffer: text, one terminator, then untouched fill. A stray write
        // after the terminator fails too.
        EXPECT_EQ(written, c.expected + '\0' + std::string(buffer.size() - c.expected.size() - 1, kFill))
            << c.format << " (" << c.source << ")";
    };
    for (const Call& c : msvcrt) {
        check(Entry::snprintf, c);
        check(Entry::vsnprintf, c);
    }
    for (const Call& c : user32) check(Entry::wsprintf, c);
}

// A NULL buffer is only counted into, whatever the count (msvcrt before Vista); a real buffer
// of count 0 is cut to nothing.
TEST(Win32Standins, SnprintfIntoANullBufferAnswersTheLength) {
    EXPECT_EQ(_snprintf(nullptr, 0, "Hello"), 5) << "ReactOS apitests crt/_sntprintf.h";
    EXPECT_EQ(_snprintf(nullptr, 1, "Hello"), 5) << "ReactOS apitests crt/_sntprintf.h, before Vista";
    EXPECT_EQ(vsnprintf_of(nullptr, 0, "%s it really work?", "does"), 20) << "ReactOS apitests crt/_vsnprintf.c";
    char buffer[8];
    std::memset(buffer, kFill, sizeof buffer);
    EXPECT_EQ(_snprintf(buffer, 0, "Hello"), -1) << "ReactOS apitests crt/_sntprintf.h";
    EXPECT_EQ(vsnprintf_of(buffer, 0, "Hello"), -1);
    // With count 0 not even a terminator is written, so all eight bytes keep the fill.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, kFill));
}

// A d or D works like e, so "12.1d2" is 12.1 times 100. An exponent with no digits before it is no
// number and gives 0.
TEST(Win32Standins, AtofTakesDAsTheExponentLetter) {
    // Wine msvcrt/tests/string.c test__strtod; atof reads numbers as strtod does
    EXPECT_EQ(win32_standin_atof("12.1d2"), 1210.0);
    EXPECT_EQ(win32_standin_atof("0.1D-4736"), 0.0);
    EXPECT_EQ(win32_standin_atof("  d10"), 0.0);
}

}  // namespace
