// Why a call into the module ended early, as recorded by emulator hooks, which must not
// throw: the first fault message, or an exception thrown by host work inside a hook.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "host/emu/cpu.h"

namespace host::emu {

class CallFault {
public:
    // Keeps the first fault of a call; the caller stops the emulation.
    void fault(std::string message) {
        if (message_.empty() && !pending_) message_ = std::move(message);
    }

    // Runs host work inside a hook: an exception is kept for the caller and stops emulation.
    template <typename Work>
    void guarded(Cpu& cpu, Work&& work) noexcept {
        try {
            work();
        } catch (...) {
            if (message_.empty() && !pending_) pending_ = std::current_exception();
            cpu.stop();
        }
    }

    void clear() {
        message_.clear();
        pending_ = nullptr;
    }
    // Throws again what host work threw during the call, if anything.
    void rethrow_pending() {
        if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
    }
    const std::string& message() const { return message_; }  // empty: no fault

private:
    std::string message_;
    std::exception_ptr pending_;
};

}  // namespace host::emu
