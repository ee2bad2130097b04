// The mouse on the live panel: a point of the page aimed at a gauge, presses that click at
// once, holds that a page owns and that end with their page. The engine holds the button and
// repeats it on its schedule; this part turns the page's input into its steps. Locked as
// session_core.h says.
#pragma once

#include <cstdint>
#include <string>

#include "host/serve/session_core.h"
#include "host/serve/session_holds.h"

namespace host::serve {

struct PressResult {
    bool dropped = false;  // beyond kPressesPerTick in this tick: not given to the gauge
    int area = -1;         // the mouse area clicked, -1 for none
    bool repeats = false;  // the area repeats while held
    uint64_t sounds = 0;   // sounds the click played
};

class SessionMouse {
public:
    explicit SessionMouse(SessionCore& core);

    // (x, y) below are the page's pixels of that gauge: window pixels for a placed gauge
    // (a point outside its place is refused), the gauge's own pixels otherwise.
    // Button down at (x, y) of a gauge: one click, then held for `owner` (a page, "" for none)
    // until release(), release_owner() or kHoldSilence ticks without heartbeat(). Throws Refusal.
    PressResult press(int64_t gauge, int64_t x, int64_t y, const std::string& owner = {});
    // Button up; returns whether a button was held. Throws Refusal.
    bool release(int64_t gauge, int64_t x, int64_t y);
    // A press let go at once, for the keyboard and the wheel: a click however late the page's
    // next request comes, never a hold that repeats. Throws Refusal.
    PressResult click(int64_t gauge, int64_t x, int64_t y);
    // The page that holds buttons is still there.
    void heartbeat(const std::string& owner);
    // The page went away: its holds end. Returns how many did.
    int release_owner(const std::string& owner);
    // The clock presses are counted by (kPressesPerTick in a tick's time); the steady clock
    // unless a test puts its own here, to say when a tick's time has passed.
    using Clock = SessionHolds::Clock;
    void set_clock(Clock now);

    // Each tick: holds whose page has been silent for kHoldSilence ticks let go.
    void release_silent_locked();
    // Gauge `i` was loaded again: no page holds its button.
    void forget_locked(std::size_t i) { holds_.clear(i); }

private:
    // The gauge a page's point aims at, checked: within its place, or its own pixels.
    std::size_t aim_locked(int64_t gauge, int64_t x, int64_t y);
    PressResult press_locked(int64_t gauge, int64_t x, int64_t y, const std::string& owner, bool hold);
    void end_hold_locked(std::size_t i);

    SessionCore& core_;
    SessionHolds holds_;
};

}  // namespace host::serve
