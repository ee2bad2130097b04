#include "host/emu/call_convention.h"

#include <iterator>

#include "host/emu/guest_layout.h"
#include "host/emu/address_hex.h"

namespace host::emu {
namespace {

constexpr uint16_t kControlWord = 0x027F;  // Windows thread default: 53-bit, round to nearest
constexpr uint32_t kMxcsr = 0x1F80;

struct SavedRegister {
    Reg reg;
    const char* name;
    uint32_t sentinel;  // unmapped, so a clobbered register used as a pointer faults
};
constexpr SavedRegister kCalleeSaved[] = {
    {Reg::ebx, "EBX", 0xB0000001},
    {Reg::esi, "ESI", 0xB0000002},
    {Reg::edi, "EDI", 0xB0000003},
    {Reg::ebp, "EBP", 0xB0000004},
};

}  // namespace

void CallConvention::set_thread_defaults() {
    cpu_.set_reg(Reg::fpcw, kControlWord);
    cpu_.set_reg(Reg::fpsw, 0);
    cpu_.set_reg(Reg::fptag, 0xFFFF);
    cpu_.set_reg(Reg::mxcsr, kMxcsr);
}

void CallConvention::enter(uint32_t fn, std::span<const uint32_t> args, bool real_result) {
    // The frame, straight into the stack's host memory; the driver's ret pops the target.
    uint32_t esp = driver_.prepare(fn, args, real_result);

    // ESP, the callee-saved sentinels, zeroed scratch registers, flags, and an empty x87
    // stack with no sticky exceptions left from a failed call.
    static constexpr Reg regs[] = {Reg::esp,    kCalleeSaved[0].reg, kCalleeSaved[1].reg, kCalleeSaved[2].reg,
                                   kCalleeSaved[3].reg, Reg::eax, Reg::ecx, Reg::edx,
                                   Reg::eflags, Reg::fpsw, Reg::fptag};
    const uint32_t values[] = {esp, kCalleeSaved[0].sentinel, kCalleeSaved[1].sentinel, kCalleeSaved[2].sentinel,
                               kCalleeSaved[3].sentinel, 0, 0, 0, kThreadFlags, 0, 0xFFFF};
    static_assert(std::size(regs) == std::size(values));
    cpu_.write_regs(regs, values);
    args_ = args.size();
    real_result_ = real_result;
}

void CallConvention::enter_next(uint32_t fn, std::span<const uint32_t> args, bool real_result) {
    uint32_t esp = driver_.prepare(fn, args, real_result);
    static constexpr Reg regs[] = {Reg::esp, Reg::eflags, Reg::fpsw, Reg::fptag};
    const uint32_t values[] = {esp, kThreadFlags, 0, 0xFFFF};
    cpu_.write_regs(regs, values);
    args_ = args.size();
    real_result_ = real_result;
}

std::string CallConvention::check_return(uint32_t& eax) const {
    static constexpr Reg regs[] = {Reg::esp, kCalleeSaved[0].reg, kCalleeSaved[1].reg, kCalleeSaved[2].reg,
                                   kCalleeSaved[3].reg, Reg::fpsw, Reg::eax};
    uint32_t values[std::size(regs)];  // 16-bit registers fill the low half
    cpu_.read_regs(regs, values);

    uint32_t after = values[0];
    if (after != kStackStart) {
        int64_t expected = 4 * static_cast<int64_t>(args_);
        int64_t popped = int64_t{after} - kStackStart + expected;
        return " broke the stdcall convention: it must pop " + std::to_string(expected) +
               " argument bytes, it popped " + std::to_string(popped);
    }
    for (std::size_t i = 0; i < std::size(kCalleeSaved); ++i)
        if (uint32_t value = values[1 + i]; value != kCalleeSaved[i].sentinel)
            return std::string(" did not preserve ") + kCalleeSaved[i].name + " (" + hex(kCalleeSaved[i].sentinel) +
                   " became " + hex(value) + ")";
    // The x87 stack was empty at the call: a float result leaves exactly one value. The
    // host's fstp of that result has popped once, whatever the stack held (the emulated
    // x87 pops even an empty one), so the callee's top of stack is one below.
    uint32_t top = (values[5] >> 11) & 7;
    if (real_result_) top = (top + 7) & 7;
    if (real_result_ && top == 0) return " returned no value in ST(0)";
    uint32_t expected_top = real_result_ ? 7 : 0;
    if (top != expected_top)
        return " left the x87 stack unbalanced (top of stack " + std::to_string(top) + ", expected " +
               std::to_string(expected_top) + ")";
    eax = values[6];
    return {};
}

}  // namespace host::emu
