#include "host/stubs/guest_printf.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace host::stubs {
namespace {

constexpr std::size_t kMaxOutput = 16 << 20;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Appends what the host's snprintf makes of `spec`; one call when the text fits the stack buffer.
template <typename... Args>
void host_snprintf(std::string& out, const char* spec, Args... args) {
    char buffer[256];
    int n = std::snprintf(buffer, sizeof buffer, spec, args...);
    if (n < 0) throw HostError(std::string("host snprintf failed for ") + spec);
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec, args...);
    out.resize(at + static_cast<std::size_t>(n));
}
#pragma GCC diagnostic pop

// One conversion, formatted by the host with the width and precision passed as '*'.
struct Conversion {
    char flags[8] = {};  // at most one of each of "-+ #0"; repeats are dropped
    std::size_t flag_count = 0;
    bool has_width = false;
    int width = 0;
    bool has_precision = false;
    int precision = 0;
    const char* host_length = "";  // "", "h", "hh" or "ll"
    char conv = 0;

    void add_flag(char c) {
        if (std::memchr(flags, c, flag_count) == nullptr && flag_count < sizeof flags - 1) flags[flag_count++] = c;
    }
    // "%" flags ["*"] [".*"] length conversion
    void spec(char (&text)[24]) const {
        std::size_t n = 0;
        text[n++] = '%';
        for (std::size_t i = 0; i < flag_count; ++i) text[n++] = flags[i];
        if (has_width) text[n++] = '*';
        if (has_precision) {
            text[n++] = '.';
            text[n++] = '*';
        }
        for (const char* l = host_length; *l != '\0'; ++l) text[n++] = *l;
        text[n++] = conv;
        text[n] = '\0';
    }
    // %f with at most the '0' flag, for a finite value: to_chars writes exactly what glibc
    // does (both round the exact binary value), in a fraction of the time.
    bool fixed_point(std::string& out, double value) const {
        if (conv != 'f' || !std::isfinite(value)) return false;
        if (flag_count > 1 || (flag_count == 1 && flags[0] != '0')) return false;
        if (has_width && width < 0) return false;  // a negative '*' width left-justifies
        int digits_after = has_precision ? precision : 6;
        if (digits_after < 0) digits_after = 6;  // a negative '*' precision counts as none
        char digits[64];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, digits_after);
        if (error != std::errc()) return false;  // too long for the buffer: glibc's path
        std::size_t length = static_cast<std::size_t>(end - digits);
        std::size_t pad = has_width && width > 0 && static_cast<std::size_t>(width) > length
                              ? static_cast<std::size_t>(width) - length : 0;
        if (pad == 0) {
            out.append(digits, length);
        } else if (flag_count == 1) {  // zeros go between the sign and the digits
            std::size_t sign = digits[0] == '-' ? 1 : 0;
            out.append(digits, sign);
            out.append(pad, '0');
            out.append(digits + sign, length - sign);
        } else {
            out.append(pad, ' ');
            out.append(digits, length);
        }
        return true;
    }

    template <typename T>
    void format(std::string& out, T value) const {
        if constexpr (std::is_integral_v<T>) {
            // A bare %d, %i, %u or %x is exactly what to_chars writes; glibc's machinery costs
            // far more, and the gauges print digit by digit.
            bool full_width = *host_length == '\0' || std::strcmp(host_length, "ll") == 0;  // not %h, %hh
            if (flag_count == 0 && !has_width && !has_precision && full_width &&
                (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x')) {
                char digits[24];
                auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, conv == 'x' ? 16 : 10);
                if (error == std::errc()) {
                    out.append(digits, end);
                    return;
                }
            }
        }
        if constexpr (std::is_same_v<T, double>) {
            if (fixed_point(out, value)) return;
        }
        char text[24];
        spec(text);
        if (has_width && has_precision) return host_snprintf(out, text, width, precision, value);
        if (has_width) return host_snprintf(out, text, width, value);
        if (has_precision) return host_snprintf(out, text, precision, value);
        host_snprintf(out, text, value);
    }
};

class Args {
public:
    Args(StubContext& ctx, unsigned first) : ctx_(ctx), next_(first) {}
    uint32_t u32() { return ctx_.arg(next_++); }
    uint64_t u64() {
        uint64_t low = u32();
        return low | uint64_t{u32()} << 32;
    }
    double f64() {
        uint64_t bits = u64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    StubContext& ctx_;
    unsigned next_;
};

}  // namespace

std::string guest_printf(StubContext& ctx, const std::string& format, unsigned first_arg,
                         PrintfDialect dialect) {
    const bool crt = dialect == PrintfDialect::crt;
    auto fail = [&](const std::string& why) -> HostError {
        return HostError(ctx.current_stub() + ": " + why + " in format \"" + format + "\"");
    };
    Args args(ctx, first_arg);
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i++];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        Conversion cv;
        const char* flag_set = crt ? "-+ #0" : "-#0";
        while (i < format.size() && std::strchr(flag_set, format[i]) != nullptr && format[i] != '\0')
            cv.add_flag(format[i++]);
        auto number = [&]() {
            long value = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                value = value * 10 + (format[i++] - '0');
                if (value > 1000000) throw fail("width or precision too large");
            }
            return static_cast<int>(value);
        };
        if (i < format.size() && format[i] == '*') {
            if (!crt) throw fail("'*' width is not supported");
            ++i;
            cv.has_width = true;
            cv.width = static_cast<int32_t>(args.u32());
        } else if (i < format.size() && format[i] >= '1' && format[i] <= '9') {
            cv.has_width = true;
            cv.width = number();
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            cv.has_precision = true;
            if (i < format.size() && format[i] == '*') {
                if (!crt) throw fail("'*' precision is not supported");
                ++i;
                cv.precision = static_cast<int32_t>(args.u32());
            } else {
                cv.precision = number();
            }
        }
        // Length: the guest's size of the argument, and the host's modifier for it.
        bool wide = false;       // 8-byte integer argument
        bool long_mod = false;   // 'l': still 32 bits, but a wide character or string
        std::string_view rest = std::string_view(format).substr(i, 3);
        if (rest.starts_with("I64") && crt) {
            wide = true;
            i += 3;
        } else if (rest.starts_with("I32") && crt) {
            i += 3;
        } else if (rest.starts_with("ll") && crt) {
            wide = true;
            i += 2;
        } else if (rest.starts_with("hh") && crt) {
            cv.host_length = "hh";
            i += 2;
        } else if (!rest.empty() && rest[0] == 'h') {
            cv.host_length = "h";
            ++i;
        } else if (!rest.empty() && rest[0] == 'l') {
            long_mod = true;
            ++i;  // long is 32 bits on Windows
        } else if (!rest.empty() && crt && (rest[0] == 'z' || rest[0] == 't' || rest[0] == 'I')) {
            ++i;  // size_t and ptrdiff_t are 32 bits
        } else if (!rest.empty() && crt && rest[0] == 'j') {
            wide = true;
            ++i;
        } else if (!rest.empty() && (rest[0] == 'L' || rest[0] == 'q' || rest[0] == 'w')) {
            throw fail(std::string("length modifier '") + rest[0] + "' is not supported");
        }
        if (i >= format.size()) throw fail("incomplete conversion at the end");
        cv.conv = format[i++];
        if (wide) cv.host_length = "ll";
        const char* supported = crt ? "diuoxXcsfFeEgGaAp" : "diuxXcs";
        if (cv.conv == '\0' || std::strchr(supported, cv.conv) == nullptr)
            throw fail(std::string("conversion %") + cv.conv + " is not supported");

        switch (cv.conv) {
        case 'd':
        case 'i':
            if (wide) cv.format(out, static_cast<long long>(args.u64()));
            else cv.format(out, static_cast<int>(static_cast<int32_t>(args.u32())));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (wide) cv.format(out, static_cast<unsigned long long>(args.u64()));
            else cv.format(out, static_cast<unsigned>(args.u32()));
            break;
        case 'c':
            if (long_mod || (*cv.host_length != '\0' && std::strcmp(cv.host_length, "h") != 0))
                throw fail("wide character conversion is not supported");
            cv.host_length = "";
            cv.format(out, static_cast<int>(args.u32()));
            break;
        case 's': {
            if (long_mod || (*cv.host_length != '\0' && std::strcmp(cv.host_length, "h") != 0))
                throw fail("wide string conversion is not supported");
            cv.host_length = "";  // "%hs" is a narrow string
            uint32_t address = args.u32();
            std::string text;
            if (address == 0) {
                // glibc prints "(null)", or nothing when the precision cannot hold it
                text = cv.has_precision && cv.precision >= 0 && cv.precision < 6 ? "" : "(null)";
            } else if (cv.has_precision && cv.precision >= 0) {
                text = ctx.read_string(address, static_cast<std::size_t>(cv.precision));
            } else {
                text = ctx.read_string(address, kMaxGuestText + 1);
                if (text.size() > kMaxGuestText) throw fail("%s argument is not terminated");
            }
            cv.format(out, text.c_str());
            break;
        }
        case 'p':
            cv.host_length = "";
            cv.format(out, reinterpret_cast<void*>(static_cast<uintptr_t>(args.u32())));
            break;
        default:  // floating point: a double takes two argument words
            if (*cv.host_length != '\0') throw fail("length modifier on a floating-point conversion");
            cv.format(out, args.f64());
            break;
        }
        if (out.size() > kMaxOutput) throw fail("output too long");
    }
    return out;
}

}  // namespace host::stubs
