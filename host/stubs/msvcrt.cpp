// msvcrt.dll: the C runtime functions a module may import.
#include <vector>

#include "host/crt/buffer_rules.h"
#include "host/crt/msvcrt_atof.h"
#include "host/limits.h"
#include "host/stubs/guest_printf.h"
#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

constexpr std::size_t kMaxBlock = 64 << 20;  // a larger memcpy/memset is a broken argument

[[noreturn]] void fail_too_long(StubContext& ctx, uint64_t length) {
    throw HostError(ctx.current_stub() + ": output of " + std::to_string(length) + " characters is too long");
}

// More text than any guest buffer holds: a broken width or format, not a text to write.
void check_length(StubContext& ctx, uint64_t length) {
    if (length > limits::kMaxUnboundedText) fail_too_long(ctx, length);
}

// The text of _snprintf or _vsnprintf into `out` as msvcrt puts it there (host/crt/buffer_rules.h).
StubResult write_counted(StubContext& ctx, GuestPtr out, uint32_t count, const crt::Formatted& f) {
    bool null_buffer = out.null();
    if (crt::snprintf_too_long(f, count, null_buffer)) fail_too_long(ctx, f.length);
    crt::SnprintfWrite w = crt::snprintf_write(f, count, null_buffer);
    ctx.write_memory(out.address, f.text.c_str(), w.bytes + (w.terminator ? 1 : 0));
    return StubResult::integer(static_cast<uint32_t>(w.result));
}

// int _snprintf(char* out, size_t count, const char* format, ...)
StubResult snprintf_(StubContext& ctx, GuestPtr out, uint32_t count, GuestPtr format, VarArgs args) {
    crt::Formatted f = guest_printf(ctx, format, args, crt::Dialect::msvcrt, crt::snprintf_keep(out.null(), count));
    return write_counted(ctx, out, count, f);
}

// int _vsnprintf(char* out, size_t count, const char* format, va_list args): va_list is the
// address of the argument words.
StubResult vsnprintf_(StubContext& ctx, GuestPtr out, uint32_t count, GuestPtr format, GuestPtr va_list) {
    crt::Formatted f =
        guest_vprintf(ctx, format, va_list, crt::Dialect::msvcrt, crt::snprintf_keep(out.null(), count));
    return write_counted(ctx, out, count, f);
}

// int sprintf(char* out, const char* format, ...)
StubResult sprintf_(StubContext& ctx, GuestPtr out, GuestPtr format, VarArgs args) {
    crt::Formatted f = guest_printf(ctx, format, args, crt::Dialect::msvcrt, limits::kMaxUnboundedText + 1);
    check_length(ctx, f.length);
    ctx.write_memory(out.address, f.text.c_str(), f.text.size() + 1);
    return StubResult::integer(static_cast<uint32_t>(f.length));
}

// double atof(const char* text): the result comes back in ST(0).
StubResult atof_(StubContext& ctx, GuestPtr text) {
    return StubResult::real(crt::atof(guest_text(ctx, text.address, "atof text")));
}

uint32_t block_size(StubContext& ctx, uint32_t size) {
    if (size > kMaxBlock) throw HostError(ctx.current_stub() + ": size " + std::to_string(size) + " is too large");
    return size;
}

// void* memcpy(void* dst, const void* src, size_t n); memmove is the same through a copy.
StubResult memcpy_(StubContext& ctx, GuestPtr dst, GuestPtr src, uint32_t n) {
    uint32_t size = block_size(ctx, n);
    std::vector<uint8_t> bytes(size);
    ctx.read_memory(src.address, bytes.data(), size);
    ctx.write_memory(dst.address, bytes.data(), size);
    return StubResult::integer(dst.address);
}

// void* memset(void* dst, int value, size_t n)
StubResult memset_(StubContext& ctx, GuestPtr dst, uint32_t value, uint32_t n) {
    uint32_t size = block_size(ctx, n);
    std::vector<uint8_t> bytes(size, static_cast<uint8_t>(value));
    ctx.write_memory(dst.address, bytes.data(), size);
    return StubResult::integer(dst.address);
}

// size_t strlen(const char* text)
StubResult strlen_(StubContext& ctx, GuestPtr text_at) {
    std::string text = ctx.read_string(text_at.address, kMaxBlock + 1);
    if (text.size() > kMaxBlock) throw HostError(ctx.current_stub() + ": text is not terminated");
    return StubResult::integer(static_cast<uint32_t>(text.size()));
}

// Every C runtime function is cdecl: the caller pops.
constexpr StubSpec kStubs[] = {
    cdecl_stub<&snprintf_>("_snprintf"),
    cdecl_stub<&vsnprintf_>("_vsnprintf"),
    cdecl_stub<&sprintf_>("sprintf"),
    cdecl_stub<&atof_>("atof"),
    cdecl_stub<&memcpy_>("memcpy"),
    cdecl_stub<&memcpy_>("memmove"),
    cdecl_stub<&memset_>("memset"),
    cdecl_stub<&strlen_>("strlen"),
};

}  // namespace

const StubLibrary kMsvcrt{"msvcrt", kStubs};

}  // namespace host::stubs
