// The host's code that makes every call into the module, so that a whole frame of callbacks
// runs in one emulator entry: it starts each call as a Windows thread would (the stack frame
// the host left, flags, an empty x87 stack, the callee-saved sentinels), calls the target,
// stores a float result, saves what the callee left and raises the host interrupt. There the
// host checks the call and either leaves the next one for the driver or stops the run.
#pragma once

#include <cstdint>
#include <span>

#include "host/emu/guest_layout.h"
#include "host/emu/guest_memory.h"

namespace host::emu {

class CallDriver {
public:
    static constexpr std::size_t kMaxArgs = 7;
    // What the callee left, as the driver saved it straight after the return.
    struct Left {
        uint32_t esp, ebx, esi, edi, ebp, eax, fpsw;
    };
    enum class Return { none, plain, real };

    // Writes the driver's code (into the trampoline page the stub area maps).
    explicit CallDriver(GuestMemory& memory);

    // Where a run starts: the driver sets up the call `prepare` left and makes it.
    static constexpr uint32_t entry() { return kCallDriver; }
    // The next call: its arguments on the stack at kStackStart, its target, and whether the
    // driver stores a float result. Only between calls (before a run, or in the interrupt hook).
    void prepare(uint32_t fn, std::span<const uint32_t> args, bool real_result);
    // Which of the driver's return points raised the host interrupt at `at` (the int itself).
    static Return returned_at(uint32_t at);

    Left left() const;
    double result() const;

private:
    GuestMemory& memory_;
};

}  // namespace host::emu
