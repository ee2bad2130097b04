// The two gauges as the live panel loads them, for the session and server tests: the native
// builds, with plain stand-in bitmaps (the faceplate at its real size, small patches else).
#pragma once

#include <initializer_list>
#include <string>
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

// Log entries whose text contains `needle`.
int count_log(const std::vector<host::serve::LogEntry>& log, const std::string& needle);

}  // namespace serve_tests
