// The Windows i386 convention of a host call into the module: arguments and the return
// address on the stack, sentinels in the callee-saved registers, an empty x87 stack; and
// after the return, what the callee must have kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/emu/cpu.h"
#include "host/emu/guest_memory.h"

namespace host::emu {

class CallConvention {
public:
    static constexpr std::size_t kMaxArgs = 7;

    CallConvention(Cpu& cpu, GuestMemory& memory) : cpu_(cpu), memory_(memory) {}

    // The x87 and SSE control state of a new Windows thread.
    void set_thread_defaults();
    // Pushes the arguments and the return address (to the trampoline that stores a float
    // result when `real_result`) and sets the registers a call starts with.
    void enter(std::initializer_list<uint32_t> args, bool real_result);
    // After the call has come back: what it broke of the convention (" broke the stdcall
    // convention: ...", to follow the call's name), or "" with its EAX in `eax`.
    std::string check_return(uint32_t& eax) const;

private:
    Cpu& cpu_;
    GuestMemory& memory_;
    std::size_t args_ = 0;
    bool real_result_ = false;
};

}  // namespace host::emu
