/*
 * Caps the presses each gauge takes per window of time, and stamps the tick silent() counts from,
 * at press and heartbeat.
 */
#include "host/serve/session_holds.h"

namespace host::serve {

bool SessionHolds::take_press(std::size_t i) {
    Gauge& g = gauges_[i];
    auto now = clock_();
    // The window opens at a press, not on a fixed grid; dropped presses never extend it.
    if (now - g.window >= tick_) g.window = now, g.presses = 0;
    if (g.presses >= presses_per_tick_) return false;
    ++g.presses;
    return true;
}

void SessionHolds::held_by(std::size_t i, const std::string& owner, uint64_t tick) {
    gauges_[i].owner = owner;
    gauges_[i].heard_tick = tick;
}

void SessionHolds::heartbeat(const std::string& owner, uint64_t tick, const std::function<bool(std::size_t)>& held) {
    for (std::size_t i = 0; i < gauges_.size(); ++i)
        if (held(i) && gauges_[i].owner == owner) gauges_[i].heard_tick = tick;
}

}  // namespace host::serve
