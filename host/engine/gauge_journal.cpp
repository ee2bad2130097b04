/*
 * Keeps a session as one ordered list of values, draw passes and pointer calls, and plays it into
 * a gauge host. Values set between two calls form a run, starting at run_start_, in which a
 * repeated token overwrites its entry; each draw or pointer call closes the run. The list is
 * trimmed when either kind of call passes twice its bound, and replay skips what is still over.
 * draws_ and pointers_ count the calls held, the skipped_ members those trimmed away.
 */
#include "host/engine/gauge_journal.h"

#include <algorithm>

#include "host/base/host_error.h"
#include "host/limits.h"

namespace host::engine {

void GaugeJournal::set(uint32_t token, double value) {
    add_value(Entry{.kind = Entry::Kind::set, .token = token, .value = value});
}

void GaugeJournal::bcd(uint32_t token, uint32_t word) {
    add_value(Entry{.kind = Entry::Kind::bcd, .token = token, .word = word});
}

// Between two calls only each variable's last value counts, so a run of values holds each
// token once, whatever the session set between its frames.
void GaugeJournal::add_value(Entry e) {
    // The search stops at the run's start, since older values were already seen by a recorded
    // call. An overwritten entry keeps its place: token 5 set to 1, token 7 to 2, then token 5 to
    // 3 leaves 5=3, 7=2.
    for (std::size_t i = run_start_; i < entries_.size(); ++i)
        if (entries_[i].kind == e.kind && entries_[i].token == e.token) {
            entries_[i] = e;
            return;
        }
    entries_.push_back(e);
}

void GaugeJournal::add_draw(Entry::Kind kind) {
    entries_.push_back(Entry{.kind = kind});
    // Moves past the new entry; otherwise a later value could overwrite one this draw used, and
    // the replayed draw would see the future.
    run_start_ = entries_.size();
    // Waiting for twice the bound spreads the cost of a full pass. With a bound of N it runs at
    // 2N+1 draws and drops N+1, leaving N.
    if (++draws_ > 2 * uint64_t{limits::kReplayFrames}) compact();
}

void GaugeJournal::add_pointer(Entry::Kind kind, int32_t x, int32_t y) {
    entries_.push_back(Entry{.kind = kind, .x = x, .y = y});
    run_start_ = entries_.size();
    if (++pointers_ > 2 * uint64_t{limits::kReplayPointers}) compact();
}

// Drops the oldest calls past the bounds; the values around them fold into one run.
void GaugeJournal::compact() {
    // The counts are unsigned, so a plain subtraction below the bound would wrap to a huge number
    // and drop everything.
    uint64_t drop_draws = draws_ > limits::kReplayFrames ? draws_ - limits::kReplayFrames : 0;
    uint64_t drop_pointers = pointers_ > limits::kReplayPointers ? pointers_ - limits::kReplayPointers : 0;
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    // Where the current run of values starts in kept, as run_start_ does in entries_.
    std::size_t run = 0;
    for (const Entry& e : entries_) {
        if (e.draw() && drop_draws > 0) {
            // run stays put, so values on both sides of the dropped call fold together: token 5
            // set to 1, a dropped draw, token 5 set to 2 leaves just 5=2. No value is dropped
            // without a newer one replacing it, so the oldest kept call still finds its state.
            --drop_draws, --draws_, ++skipped_draws_;
            continue;
        }
        if (e.pointer() && drop_pointers > 0) {
            --drop_pointers, --pointers_, ++skipped_pointers_;
            continue;
        }
        if (e.draw() || e.pointer()) {
            kept.push_back(e);
            run = kept.size();
            continue;
        }
        bool folded = false;
        for (std::size_t i = run; i < kept.size() && !folded; ++i)
            if (kept[i].kind == e.kind && kept[i].token == e.token) kept[i] = e, folded = true;
        if (!folded) kept.push_back(e);
    }
    entries_ = std::move(kept);
    // The old index belonged to the longer list; the last run may still be open, and add_value
    // must search it from here.
    run_start_ = run;
}

uint64_t GaugeJournal::draws_to_replay() const { return std::min<uint64_t>(draws_, limits::kReplayFrames); }

GaugeJournal::Replayed GaugeJournal::replay(GaugeHost& host, uint64_t trial_frames) const {
    // What compaction has not dropped yet is skipped here, so a replay never exceeds the bounds.
    Replayed r{0, 0, skipped_draws_, skipped_pointers_};
    // The journal is const here, so the excess is counted in locals and the same journal can be
    // replayed again.
    uint64_t skip_draws = draws_ > limits::kReplayFrames ? draws_ - limits::kReplayFrames : 0;
    uint64_t skip_pointers = pointers_ > limits::kReplayPointers ? pointers_ - limits::kReplayPointers : 0;
    r.skipped_draws += skip_draws;
    r.skipped_pointers += skip_pointers;
    for (const Entry& e : entries_) {
        if (e.draw() && skip_draws > 0) {
            --skip_draws;
            continue;
        }
        if (e.pointer() && skip_pointers > 0) {
            --skip_pointers;
            continue;
        }
        try {
            switch (e.kind) {
                case Entry::Kind::set:
                    host.set_var(e.token, e.value);
                    // Continues the loop, not just the switch: values are not counted as calls and
                    // skip the clearing below.
                    continue;
                case Entry::Kind::bcd:
                    host.set_bcd(e.token, e.word);
                    continue;
                case Entry::Kind::frame:
                    host.frame();
                    break;
                case Entry::Kind::redraw:
                    host.redraw();
                    break;
                case Entry::Kind::click:
                    host.click(e.x, e.y);
                    break;
                case Entry::Kind::hold:
                    host.hold(e.x, e.y);
                    break;
            }
        } catch (const std::exception& ex) {
            // The failing draw is not yet counted, hence the +1. After 3 draws, with 10 to replay
            // and 2 trial frames, it reads "frame 4 of 12"; skipped draws are not numbered.
            std::string what = e.draw()
                                   ? "frame " + std::to_string(r.draws + 1) + " of " +
                                         std::to_string(draws_to_replay() + trial_frames) + " (the session's)"
                                   : "the click or hold after frame " + std::to_string(r.draws) + " (the session's)";
            throw HostError(what + ": " + ex.what());
        }
        (e.draw() ? r.draws : r.pointers) += 1;
        // What the replayed call left behind is taken and discarded, so it does not mix with what
        // the host gathers after the replay.
        host.take_lookups();
        host.take_key_events();
        host.take_sounds();
    }
    return r;
}

namespace {

std::string counted(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string GaugeJournal::Replayed::summary() const {
    std::string text = "the session given again (" + counted(draws, "draw pass", "draw passes") + ", " +
                       counted(pointers, "click or hold", "clicks and holds") + ")";
    // Once either kind was skipped both are told, a zero included: "the oldest 1 draw pass and 0
    // clicks and holds skipped".
    if (skipped_draws + skipped_pointers > 0)
        text += ", the oldest " + counted(skipped_draws, "draw pass", "draw passes") + " and " +
                counted(skipped_pointers, "click or hold", "clicks and holds") + " skipped (limits.h: kReplayFrames " +
                std::to_string(limits::kReplayFrames) + ", kReplayPointers " + std::to_string(limits::kReplayPointers) +
                ")";
    return text;
}

}  // namespace host::engine
