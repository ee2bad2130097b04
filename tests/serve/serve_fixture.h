// The two gauges as the live panel loads them, for the session and server tests: the native
// builds, with plain stand-in bitmaps (the faceplate at its real size, small patches else);
// and how those tests wait, by the event and not by the clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/panel_session.h"
#include "tests/support/backends.h"

namespace serve_tests {

std::vector<host::serve::LoadedGauge> both_gauges();
// The gauges named ("Brevanolis", "TESMORA"), in order, each a copy of its own. Native builds
// get stand-in bitmaps; the real modules under emulation bring their own.
std::vector<host::serve::LoadedGauge> gauges(std::initializer_list<const char*> names,
                                             testing_support::Backend backend = testing_support::Backend::native);

// A native gauge's stand-in bitmaps as `gaugehost run --bitmaps DIR` reads them: the faceplate
// (which gives the gauge its size) written into `dir` as <hex id>.bmp.
void write_native_faceplates(const std::string& dir);

// Points inside mouse areas (faceplate pixels).
struct Point {
    int x, y;
};
inline constexpr Point kRadioOn{370, 340}, kCom1WholeUp{20, 20}, kComStby1{25, 90}, kRadioScreen{240, 150};
inline constexpr Point kXpdrOn{380, 155}, kVfr{80, 115}, kAdfKnobUp{40, 25};

// How long a test waits for what it waits on: enough for a sanitizer build on a busy two-core
// machine, so only what never happens runs into it.
inline constexpr std::chrono::seconds kPatience{60};

// Polls `done` until it holds or `limit` passes; whether it held.
template <typename Done>
bool wait_until(Done&& done, std::chrono::milliseconds limit = kPatience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A clock for a session's presses that moves only when the test says: whether a press is
// dropped depends on the presses before it, not on how busy the machine is.
class ManualClock {
public:
    host::serve::SessionMouse::Clock clock() const {
        return [ns = ns_] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns->load())); };
    }
    void advance(std::chrono::nanoseconds by) { *ns_ += by.count(); }
    // A tick's time: a gauge takes presses again.
    void next_tick() { advance(std::chrono::nanoseconds(1'000'000'000 / host::serve::kTicksPerSecond)); }

private:
    // Starts an hour in: past the window of a gauge that has taken no press yet.
    std::shared_ptr<std::atomic<int64_t>> ns_ = std::make_shared<std::atomic<int64_t>>(int64_t{3600} * 1'000'000'000);
};

// Log entries whose text contains `needle`.
int count_log(const std::vector<host::serve::LogEntry>& log, const std::string& needle);

}  // namespace serve_tests
