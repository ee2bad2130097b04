// The live panel's clock: a tick is the model's clock, then holds whose page fell silent let
// go, then one frame step of the engine (it publishes the model, draws every gauge, hands
// their key events to the model and repeats the held buttons that are due). Paused, the
// clock only moves a step at a time. Locked as session_core.h says.
#pragma once

#include "host/serve/session_core.h"
#include "host/serve/session_mouse.h"

namespace host::serve {

class SessionClock {
public:
    SessionClock(SessionCore& core, SessionMouse& mouse) : core_(core), mouse_(mouse) {}

    // One tick; nothing while paused.
    void tick();
    // The model clock stopped (ticks do nothing) or running; step() is one tick while paused.
    void set_paused(bool paused);
    bool paused() const;
    bool paused_locked() const { return paused_; }
    void step();

private:
    void advance_locked();

    SessionCore& core_;
    SessionMouse& mouse_;
    bool paused_ = false;
};

}  // namespace host::serve
