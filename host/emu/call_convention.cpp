#include "host/emu/call_convention.h"

#include <iterator>

#include "host/emu/guest_layout.h"
#include "host/emu/address_hex.h"

namespace host::emu {
namespace {

constexpr uint16_t kControlWord = 0x027F;  // Windows thread default: 53-bit, round to nearest
constexpr uint32_t kMxcsr = 0x1F80;

}  // namespace

void CallConvention::set_thread_defaults() {
    cpu_.set_reg(Reg::fpcw, kControlWord);
    cpu_.set_reg(Reg::fpsw, 0);
    cpu_.set_reg(Reg::fptag, 0xFFFF);
    cpu_.set_reg(Reg::mxcsr, kMxcsr);
}

void CallConvention::enter(uint32_t fn, std::span<const uint32_t> args, bool real_result) {
    driver_.prepare(fn, args, real_result);
    args_ = args.size();
    real_result_ = real_result;
}

std::string CallConvention::check_return(uint32_t& eax) const {
    // As the driver saved them just after the return.
    const CallDriver::Left left = driver_.left();
    static_assert(kCalleeSaved[0].reg == Reg::ebx && kCalleeSaved[1].reg == Reg::esi &&
                  kCalleeSaved[2].reg == Reg::edi && kCalleeSaved[3].reg == Reg::ebp);
    const uint32_t values[] = {left.esp, left.ebx, left.esi, left.edi, left.ebp, left.fpsw, left.eax};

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
