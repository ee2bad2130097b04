#include "host/stubs/guest_printf.h"

#include <bit>
#include <optional>

#include "host/base/hex.h"
#include "host/limits.h"

namespace host::stubs {
namespace {

// The variable arguments as 32-bit words: on the guest stack after the format, or where a
// va_list points.
class GuestArgs final : public crt::FormatArgs {
public:
    static GuestArgs on_stack(StubContext& ctx, unsigned first) { return GuestArgs(ctx, first, std::nullopt); }
    static GuestArgs in_memory(StubContext& ctx, uint32_t list) { return GuestArgs(ctx, 0, list); }

    int32_t int32() override { return static_cast<int32_t>(word()); }
    int64_t int64() override {
        uint64_t low = word();
        return static_cast<int64_t>(low | uint64_t{word()} << 32);
    }
    double real() override { return std::bit_cast<double>(static_cast<uint64_t>(int64())); }
    std::optional<std::string> text(std::size_t limit) override {
        uint32_t address = word();
        if (address == 0) return std::nullopt;
        return ctx_.read_string(address, limit);
    }

private:
    GuestArgs(StubContext& ctx, unsigned next, std::optional<uint32_t> list) : ctx_(ctx), next_(next), list_(list) {}

    uint32_t word() {
        unsigned index = next_++;
        if (!list_) return ctx_.arg(index);
        uint64_t address = uint64_t{*list_} + 4ull * index;
        if (address + 4 > (uint64_t{1} << 32))
            throw HostError(ctx_.current_stub() + ": argument list at " + hex(*list_, {.digits = 8}) +
                            " runs past the address space");
        uint32_t value;
        ctx_.read_memory(static_cast<uint32_t>(address), &value, sizeof value);
        return value;
    }

    StubContext& ctx_;
    unsigned next_;
    std::optional<uint32_t> list_;  // none: the stack words from `next_` on
};

crt::Formatted format(StubContext& ctx, const std::string& format, GuestArgs& args, crt::Dialect dialect,
                      std::size_t keep) {
    try {
        return crt::format(dialect, format, args, keep);
    } catch (const crt::FormatError& e) {
        throw HostError(ctx.current_stub() + ": " + e.what() + " in format \"" + format + "\"");
    }
}

}  // namespace

std::string guest_text(StubContext& ctx, uint32_t address, const char* what) {
    // The extra character tells a text of exactly the limit, which passes, from one with no NUL in
    // reach.
    std::string text = ctx.read_string(address, limits::kMaxGuestText + 1);
    if (text.size() > limits::kMaxGuestText) throw HostError(ctx.current_stub() + ": " + what + " is not terminated");
    return text;
}

crt::Formatted guest_printf(StubContext& ctx, GuestPtr format_text, VarArgs varargs, crt::Dialect dialect,
                            std::size_t keep) {
    std::string text = guest_text(ctx, format_text.address, "format");
    GuestArgs args = GuestArgs::on_stack(ctx, varargs.first);
    return format(ctx, text, args, dialect, keep);
}

crt::Formatted guest_vprintf(StubContext& ctx, GuestPtr format_text, GuestPtr va_list, crt::Dialect dialect,
                             std::size_t keep) {
    std::string text = guest_text(ctx, format_text.address, "format");
    GuestArgs args = GuestArgs::in_memory(ctx, va_list.address);
    return format(ctx, text, args, dialect, keep);
}

}  // namespace host::stubs
