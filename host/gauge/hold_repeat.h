// How a held mouse button repeats, the same for the live panel and for a script's `press`:
// counted in ticks (one frame each) since the button went down, so a recorded hold replays
// frame for frame.
#pragma once

#include <cstdint>

namespace host {

// A held knob first repeats this many ticks after the press, then every kRepeatEvery ticks.
inline constexpr int kRepeatDelay = 8;
inline constexpr int kRepeatEvery = 3;

// Whether a button held for `ticks_held` ticks repeats in that tick.
constexpr bool hold_repeat_due(uint64_t ticks_held) {
    return ticks_held >= uint64_t{kRepeatDelay} && (ticks_held - kRepeatDelay) % kRepeatEvery == 0;
}

}  // namespace host
