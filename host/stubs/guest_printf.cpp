/*
 * Formats a guest's printf-style call on the host. guest_printf reads the format text first, then
 * GuestArgs feeds the engine the stack words after it, one for an integer or text pointer and two
 * for a 64-bit or real value.
 */
#include "host/stubs/guest_printf.h"

#include <bit>

#include "host/limits.h"

namespace host::stubs {
namespace {

// The variable arguments as 32-bit words of the guest stack.
class GuestArgs final : public crt::FormatArgs {
public:
    GuestArgs(StubContext& ctx, unsigned first) : ctx_(ctx), next_(first) {}
    int32_t int32() override { return static_cast<int32_t>(ctx_.arg(next_++)); }
    int64_t int64() override {
        // Read in its own statement because the low word comes first on the stack and each read
        // advances next_.
        uint64_t low = ctx_.arg(next_++);
        return static_cast<int64_t>(low | uint64_t{ctx_.arg(next_++)} << 32);
    }
    double real() override { return std::bit_cast<double>(static_cast<uint64_t>(int64())); }
    std::optional<std::string> text(std::size_t limit) override {
        uint32_t address = ctx_.arg(next_++);
        if (address == 0) return std::nullopt;
        return ctx_.read_string(address, limit);
    }

private:
    StubContext& ctx_;
    unsigned next_;
};

}  // namespace

std::string guest_text(StubContext& ctx, uint32_t address, const char* what) {
    // The extra character tells a text of exactly the limit, which passes, from one with no NUL in
    // reach.
    std::string text = ctx.read_string(address, limits::kMaxGuestText + 1);
    if (text.size() > limits::kMaxGuestText) throw HostError(ctx.current_stub() + ": " + what + " is not terminated");
    return text;
}

crt::Formatted guest_printf(StubContext& ctx, unsigned format_word, crt::Dialect dialect, std::size_t keep) {
    std::string format = guest_text(ctx, ctx.arg(format_word), "format");
    GuestArgs args(ctx, format_word + 1);
    try {
        return crt::format(dialect, format, args, keep);
    } catch (const crt::FormatError& e) {
        throw HostError(ctx.current_stub() + ": " + e.what() + " in format \"" + format + "\"");
    }
}

}  // namespace host::stubs
