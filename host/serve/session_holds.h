// The live panel's hold on each gauge's button by a page: which page holds it, when it last
// said it is still there, and the presses a gauge took in a tick's time (more are dropped, not
// queued). The engine holds the button itself and repeats it; this is what a page adds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host::serve {

class SessionHolds {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // `presses_per_tick` presses within `tick`'s time; `silence` ticks without a heartbeat end a hold.
    SessionHolds(std::size_t gauges, int presses_per_tick, std::chrono::nanoseconds tick, uint64_t silence)
        : gauges_(gauges), presses_per_tick_(presses_per_tick), tick_(tick), silence_(silence) {}

    // The clock presses are counted by; the steady clock unless a test puts its own here.
    void set_clock(Clock now) { clock_ = std::move(now); }
    // Whether gauge `i` takes one more press now; counted over a tick's time, not the tick
    // number, so a paused clock takes clicks too.
    bool take_press(std::size_t i);

    // Gauge `i`'s button went down for `owner` at model tick `tick`.
    void held_by(std::size_t i, const std::string& owner, uint64_t tick);
    void clear(std::size_t i) { gauges_[i].owner.clear(); }
    const std::string& owner(std::size_t i) const { return gauges_[i].owner; }
    // `owner` is still there at `tick`: its holds on the gauges `held` says are down go on.
    void heartbeat(const std::string& owner, uint64_t tick, const std::function<bool(std::size_t)>& held);
    // The page holding gauge `i`'s button has said nothing for the silence at `tick`.
    bool silent(std::size_t i, uint64_t tick) const { return tick - gauges_[i].heard_tick >= silence_; }

private:
    struct Gauge {
        std::string owner;
        uint64_t heard_tick = 0;
        std::chrono::steady_clock::time_point window;  // presses taken in a tick's time from here
        int presses = 0;
    };
    std::vector<Gauge> gauges_;
    int presses_per_tick_;
    std::chrono::nanoseconds tick_;
    uint64_t silence_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace host::serve
