#include "host/emu/call_driver.h"

#include <cstring>

namespace host::emu {
namespace {

uint8_t le(uint32_t value, int byte) { return static_cast<uint8_t>(value >> (8 * byte)); }

// The start zeroes the scratch registers (with mov, which keeps the flags the host set):
// between two calls the host then writes only what a call that kept the convention changed.
constexpr uint32_t kPlainReturn = kCallDriver + 16;  // int, then back to the start
constexpr uint32_t kRealReturn = kPlainReturn + 4;   // fstp qword [kResultSlot], int, back
constexpr uint32_t kRealInt = kRealReturn + 6;
const uint8_t kCode[] = {
    0xB8, 0, 0, 0, 0,        // entry: mov eax, 0
    0xB9, 0, 0, 0, 0,        // mov ecx, 0
    0xBA, 0, 0, 0, 0,        // mov edx, 0
    0xC3,                    // ret to the call's target
    0xCD, kHostInterrupt,    // after a call without float result
    0xEB, 0xEC,              // jmp to the start
    0xDD, 0x1D, le(kResultSlot, 0), le(kResultSlot, 1), le(kResultSlot, 2), le(kResultSlot, 3),
    0xCD, kHostInterrupt,    // after a call with one
    0xEB, 0xE2,
};
static_assert(kCallDriver + sizeof kCode <= kCallDriverEnd && kRealInt + 4 == kCallDriver + sizeof kCode);
static_assert(0x100 - 0xEC == kPlainReturn + 4 - kCallDriver && 0x100 - 0xE2 == kRealInt + 4 - kCallDriver);

}  // namespace

CallDriver::CallDriver(GuestMemory& memory) : memory_(memory) {
    memory_.write_code(kCallDriver, kCode, sizeof kCode, "write the call driver");
}

uint32_t CallDriver::prepare(uint32_t fn, std::span<const uint32_t> args, bool real_result) {
    uint32_t frame[kMaxArgs + 2];
    std::size_t words = 0;
    frame[words++] = fn;
    frame[words++] = real_result ? kRealReturn : kPlainReturn;
    for (std::size_t i = 0; i < args.size() && i < kMaxArgs; ++i) frame[words++] = args[i];
    uint32_t esp = kStackStart - static_cast<uint32_t>(4 * words);
    memory_.write(Addr{esp}, frame, 4 * words);
    return esp;
}

CallDriver::Return CallDriver::returned_at(uint32_t at) {
    if (at == kPlainReturn) return Return::plain;
    if (at == kRealInt) return Return::real;
    return Return::none;
}

}  // namespace host::emu
