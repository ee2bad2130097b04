#include "host/serve/session_clock.h"

namespace host::serve {

void SessionClock::tick() {
    std::lock_guard lock(core_.mutex);
    if (!paused_) advance_locked();
}

void SessionClock::advance_locked() {
    core_.model().tick();
    mouse_.release_silent_locked();
    core_.engine.apply(engine::Step{.kind = engine::Step::Kind::frame});
    core_.changed_locked();
}

void SessionClock::set_paused(bool paused) {
    std::lock_guard lock(core_.mutex);
    if (paused_ == paused) return;
    paused_ = paused;
    core_.add_log_locked("page", paused ? "clock paused" : "clock running");
}

bool SessionClock::paused() const {
    std::lock_guard lock(core_.mutex);
    return paused_;
}

void SessionClock::step() {
    std::lock_guard lock(core_.mutex);
    advance_locked();
}

}  // namespace host::serve
