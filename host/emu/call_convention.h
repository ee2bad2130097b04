// The Windows i386 convention of a host call into the module: arguments and the return
// address on the stack, sentinels in the callee-saved registers, an empty x87 stack; and
// after the return, what the callee must have kept. The call returns into the call driver
// (call_driver.h), which goes on to the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "host/emu/call_driver.h"
#include "host/emu/cpu.h"
#include "host/emu/guest_memory.h"

namespace host::emu {

class CallConvention {
public:
    static constexpr std::size_t kMaxArgs = CallDriver::kMaxArgs;

    // Writes the driver's code.
    CallConvention(Cpu& cpu, GuestMemory& memory) : cpu_(cpu), driver_(memory) {}

    // The x87 and SSE control state of a new Windows thread.
    void set_thread_defaults();
    // Pushes the arguments, the return address (into the driver, at its point that stores a
    // float result when `real_result`) and the target, and sets the registers a call starts
    // with: a run from CallDriver::entry(), or the driver's next `ret`, makes the call.
    void enter(uint32_t fn, std::span<const uint32_t> args, bool real_result);
    void enter(uint32_t fn, std::initializer_list<uint32_t> args, bool real_result) {
        enter(fn, std::span(args.begin(), args.size()), real_result);
    }
    // The same straight after a call whose check_return passed: its callee-saved registers
    // still hold the sentinels, and the driver zeroes the scratch registers itself.
    void enter_next(uint32_t fn, std::span<const uint32_t> args, bool real_result);
    // After the call has come back to the driver: what it broke of the convention (" broke
    // the stdcall convention: ...", to follow the call's name), or "" with its EAX in `eax`.
    std::string check_return(uint32_t& eax) const;
    double real_result() const { return driver_.result(); }
    bool expects_real() const { return real_result_; }

private:
    Cpu& cpu_;
    CallDriver driver_;
    std::size_t args_ = 0;
    bool real_result_ = false;
};

}  // namespace host::emu
