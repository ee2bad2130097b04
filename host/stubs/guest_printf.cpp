#include "host/stubs/guest_printf.h"

#include <cstdio>
#include <cstring>

namespace host::stubs {
namespace {

constexpr std::size_t kMaxOutput = 16 << 20;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Args>
std::string host_snprintf(const std::string& spec, Args... args) {
    int n = std::snprintf(nullptr, 0, spec.c_str(), args...);
    if (n < 0) throw HostError("host snprintf failed for " + spec);
    std::string text(static_cast<std::size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, spec.c_str(), args...);
    return text;
}
#pragma GCC diagnostic pop

// One conversion, formatted by the host with the width and precision passed as '*'.
struct Conversion {
    std::string flags;
    bool has_width = false;
    int width = 0;
    bool has_precision = false;
    int precision = 0;
    std::string host_length;  // "", "h", "hh" or "ll"
    char conv = 0;

    std::string spec() const {
        return "%" + flags + (has_width ? "*" : "") + (has_precision ? ".*" : "") + host_length + conv;
    }
    template <typename T>
    std::string format(T value) const {
        if (has_width && has_precision) return host_snprintf(spec(), width, precision, value);
        if (has_width) return host_snprintf(spec(), width, value);
        if (has_precision) return host_snprintf(spec(), precision, value);
        return host_snprintf(spec(), value);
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
            cv.flags.push_back(format[i++]);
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
        std::string rest = format.substr(i, 3);
        if (rest.rfind("I64", 0) == 0 && crt) {
            wide = true;
            i += 3;
        } else if (rest.rfind("I32", 0) == 0 && crt) {
            i += 3;
        } else if (rest.rfind("ll", 0) == 0 && crt) {
            wide = true;
            i += 2;
        } else if (rest.rfind("hh", 0) == 0 && crt) {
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
        const std::string supported = crt ? "diuoxXcsfFeEgGaAp" : "diuxXcs";
        if (supported.find(cv.conv) == std::string::npos)
            throw fail(std::string("conversion %") + cv.conv + " is not supported");

        switch (cv.conv) {
        case 'd':
        case 'i':
            out += wide ? cv.format(static_cast<long long>(args.u64()))
                        : cv.format(static_cast<int>(static_cast<int32_t>(args.u32())));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            out += wide ? cv.format(static_cast<unsigned long long>(args.u64()))
                        : cv.format(static_cast<unsigned>(args.u32()));
            break;
        case 'c':
            if (long_mod || (!cv.host_length.empty() && cv.host_length != "h"))
                throw fail("wide character conversion is not supported");
            cv.host_length.clear();
            out += cv.format(static_cast<int>(args.u32()));
            break;
        case 's': {
            if (long_mod || (!cv.host_length.empty() && cv.host_length != "h"))
                throw fail("wide string conversion is not supported");
            cv.host_length.clear();  // "%hs" is a narrow string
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
            out += cv.format(text.c_str());
            break;
        }
        case 'p':
            cv.host_length.clear();
            out += cv.format(reinterpret_cast<void*>(static_cast<uintptr_t>(args.u32())));
            break;
        default:  // floating point: a double takes two argument words
            if (!cv.host_length.empty()) throw fail("length modifier on a floating-point conversion");
            out += cv.format(args.f64());
            break;
        }
        if (out.size() > kMaxOutput) throw fail("output too long");
    }
    return out;
}

}  // namespace host::stubs
