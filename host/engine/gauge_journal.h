// What a gauge was given since it was installed (values, frames, redraws, clicks and holds, in
// order, in its own pixels), so that a new build of its module can be given the same session
// and come up as the old one stands: a radio switched on stays on, at the same tick
// (`serve --watch`). Bounded by limits.h: past kReplayFrames draw passes or kReplayPointers
// pointer calls the oldest are dropped, the values between them folded together, and counted,
// so the log can say what a replay skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"

namespace host::engine {

class GaugeJournal {
public:
    void set(uint32_t token, double value);
    void bcd(uint32_t token, uint32_t word);
    void frame() { add_draw(Entry::Kind::frame); }
    void redraw() { add_draw(Entry::Kind::redraw); }
    void click(int32_t x, int32_t y) { add_pointer(Entry::Kind::click, x, y); }
    void hold(int32_t x, int32_t y) { add_pointer(Entry::Kind::hold, x, y); }

    struct Replayed {
        uint64_t draws = 0, pointers = 0;                  // given again
        uint64_t skipped_draws = 0, skipped_pointers = 0;  // dropped before, past the bounds
        std::string summary() const;                       // for the log line
    };
    // Gives an installed host every call kept, in order, and drops what it sends: the model heard
    // it from the gauge it replaces. Its frames are the first of a trial of `trial_frames` more:
    // a failure is named "frame N of M" (M all of them), or the click or hold after frame N.
    // Throws HostError.
    Replayed replay(GaugeHost& host, uint64_t trial_frames) const;
    // How many draw passes replay() gives: the newest, within kReplayFrames.
    uint64_t draws_to_replay() const;

    std::size_t entries() const { return entries_.size(); }

private:
    struct Entry {
        enum class Kind { set, bcd, frame, redraw, click, hold };
        Kind kind;
        uint32_t token = 0, word = 0;
        double value = 0;
        int32_t x = 0, y = 0;
        bool draw() const { return kind == Kind::frame || kind == Kind::redraw; }
        bool pointer() const { return kind == Kind::click || kind == Kind::hold; }
    };
    void add_value(Entry e);
    void add_draw(Entry::Kind kind);
    void add_pointer(Entry::Kind kind, int32_t x, int32_t y);
    void compact();

    std::vector<Entry> entries_;
    std::size_t run_start_ = 0;  // where the values since the last draw or pointer call begin
    uint64_t draws_ = 0, pointers_ = 0;
    uint64_t skipped_draws_ = 0, skipped_pointers_ = 0;
};

}  // namespace host::engine
