// The Windows i386 convention of a host call into the module: arguments and the return
// address on the stack, sentinels in the callee-saved registers, an empty x87 stack; and
// after the return, what the callee must have kept. The call driver (call_driver.h) makes
// the call; this says what it starts with and checks what it saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/emu/call_driver.h"
#include "host/emu/cpu.h"
#include "host/emu/guest_memory.h"

namespace host::emu {

struct SavedRegister {
    Reg reg;
    const char* name;
    uint32_t sentinel;  // unmapped, so a clobbered register used as a pointer faults
};
inline constexpr SavedRegister kCalleeSaved[] = {
    {Reg::ebx, "EBX", 0xB0000001},
    {Reg::esi, "ESI", 0xB0000002},
    {Reg::edi, "EDI", 0xB0000003},
    {Reg::ebp, "EBP", 0xB0000004},
};

class CallConvention {
public:
    static constexpr std::size_t kMaxArgs = CallDriver::kMaxArgs;

    // Writes the driver's code.
    CallConvention(Cpu& cpu, GuestMemory& memory) : cpu_(cpu), driver_(memory) {}

    // The x87 and SSE control state of a new Windows thread.
    void set_thread_defaults();
    // The next call the driver makes (its return into the driver's point that stores a
    // float result when `real_result`). A run from CallDriver::entry() makes it.
    void enter(uint32_t fn, std::span<const uint32_t> args, bool real_result);
    void enter(uint32_t fn, std::initializer_list<uint32_t> args, bool real_result) {
        enter(fn, std::span(args.begin(), args.size()), real_result);
    }
    // After the call has come back to the driver: what it broke of the convention (" broke
    // the stdcall convention: ...", to follow the call's name), or "" with its EAX in `eax`.
    std::string check_return(uint32_t& eax) const;
    // Its float result, stored by the driver.
    double real_result() const { return driver_.result(); }
    // Whether the host interrupt at `at` is the driver's after a call, and which.
    static CallDriver::Return returned_at(uint32_t at) { return CallDriver::returned_at(at); }
    bool expects_real() const { return real_result_; }

private:
    Cpu& cpu_;
    CallDriver driver_;
    std::size_t args_ = 0;
    bool real_result_ = false;
};

}  // namespace host::emu
