// The host's code that every call into the module returns to, so that a whole frame of
// callbacks runs in one emulator entry. A call's frame holds its target above the return
// address: the driver's `ret` goes there with the stack as a call leaves it. The callee
// returns into the driver, which stores a float result and raises the host interrupt;
// there the host checks the call and either writes the next frame and registers, for the
// driver's next `ret`, or stops the run.
#pragma once

#include <cstdint>
#include <span>

#include "host/emu/guest_layout.h"
#include "host/emu/guest_memory.h"

namespace host::emu {

class CallDriver {
public:
    static constexpr std::size_t kMaxArgs = 7;
    enum class Return { none, plain, real };

    // Writes the driver's code into the trampoline page (mapped by the stub area).
    explicit CallDriver(GuestMemory& memory);

    // Where a run starts, with ESP at the frame `prepare` wrote.
    static constexpr uint32_t entry() { return kCallDriver; }
    // Writes the frame of a call to `fn` below kStackStart: the target, the return into the
    // driver (the point that stores a float result when `real_result`), the arguments.
    // Returns the ESP the driver starts from.
    uint32_t prepare(uint32_t fn, std::span<const uint32_t> args, bool real_result);
    // Which of the driver's return points raised the host interrupt at `at` (the int itself).
    static Return returned_at(uint32_t at);
    // The float result the driver stored.
    double result() const { return memory_.read<double>(kResultSlot); }

private:
    GuestMemory& memory_;
};

}  // namespace host::emu
