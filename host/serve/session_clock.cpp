// The live panel's clock: a tick is the model's clock, then holds whose page fell silent let
// go, then one frame step of the engine (it publishes the model, draws every gauge, hands
// their key events to the model and repeats the held buttons that are due). Paused, the
// clock only moves a step at a time.
#include "host/serve/panel_session.h"

namespace host::serve {

void PanelSession::tick() {
    std::lock_guard lock(mutex_);
    if (!paused_) advance_locked();
}

void PanelSession::advance_locked() {
    engine_->model()->tick();
    for (std::size_t i = 0; i < engine_->size(); ++i) release_silent_locked(i);
    engine_->apply(engine::Step{.kind = engine::Step::Kind::frame});
    changed_locked();
}

void PanelSession::set_paused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused_ == paused) return;
    paused_ = paused;
    add_log_locked("page", paused ? "clock paused" : "clock running");
}

bool PanelSession::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void PanelSession::step() {
    std::lock_guard lock(mutex_);
    advance_locked();
}

}  // namespace host::serve
