// A loaded ADF/transponder unit with names for its elements (chain order), its host
// variables and a point inside each control.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "frame/host_records.h"
#include "frame/sim_ids.h"
#include "host/module/guest_records.h"
#include "tests/support/backends.h"

namespace adf {

enum Element : std::size_t {
    background, adf_frequency_text, xpdr_code_text, adf_active_icon, on_button_icon,
    vfr_button_icon, selftest_screen_icon, element_count
};

// The module's own list, then the two element sources.
enum Token : uint32_t {
    adf_extended = sim::var::adf_extended, adf_signal = sim::var::adf_signal, tick = sim::var::tick_count,
    supply = sim::var::supply, adf_frequency = sim::var::adf_frequency, xpdr_code = sim::var::xpdr_code,
};

struct Point { int32_t x, y; };
// Inside the mouse areas, in mouse list order.
constexpr Point kS1{26, 82}, kS2{59, 82}, kS3{90, 82}, kDigit1{139, 162}, kDigit2{168, 162},
    kDigit3{199, 160}, kDigit4{230, 162}, kVfr{85, 116}, kOn{383, 157}, kKnobUp{43, 30},
    kKnobDown{43, 58};

// The mouse list's children in order: S1-S3, code digits 1-4, VFR, ON, ADF knob upper and lower.
struct Area {
    int32_t x, y, width, height, cursor;
    uint32_t event;   // the one key event a forwarding area sends; 0: a handler with its own action
    bool clears_vfr;  // the code digit buttons
};
constexpr Area kAreas[] = {
    {13, 74, 26, 17, 1, 65648, false},   {46, 73, 27, 18, 1, 65649, false},
    {78, 74, 25, 16, 1, 65650, false},   {127, 156, 24, 12, 1, 65651, true},
    {157, 156, 23, 12, 1, 65652, true},  {188, 153, 22, 14, 1, 65653, true},
    {217, 156, 26, 13, 1, 65654, true},  {72, 107, 27, 18, 5, 0, false},
    {367, 147, 33, 21, 5, 0, false},     {21, 19, 44, 22, 1, 66462, false},
    {25, 50, 37, 17, 2, 66461, false},
};

constexpr uint32_t kClickFlags = frame::kClick;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Events = std::vector<host::KeyEvent>;

class AdfTransponderTest : public ::testing::TestWithParam<testing_support::Backend> {
protected:
    // Loaded, supplied and past the first pre-draw: the unit is off.
    void SetUp() override {
        load();
        frame();
    }

    void load(host::GaugeHostOptions options = {}) {
        gauge.reset();
        gauge = testing_support::load_gauge(GetParam(), "TESMORA", options);
        gauge->set_var(supply, 1.0);
    }

    // Clicks a point that must reach a handler.
    void press(Point p) { ASSERT_GE(gauge->click(p.x, p.y), 0) << "no area at " << p.x << "," << p.y; }

    std::vector<host::ElementView> frame() { return gauge->frame(); }
    double image(Element e) { return frame()[e].result; }

    // ON pressed with the tick counter at `t` as the last pre-update left it.
    void switch_on_at(double t) {
        gauge->set_var(tick, t);
        gauge->service(frame::kPreUpdate);
        ASSERT_EQ(image(on_button_icon), 0.0) << "the unit was already on";
        press(kOn);
    }

    // The self-test screen's image in a frame at tick `t`.
    double screen_at(double t) {
        gauge->set_var(tick, t);
        return image(selftest_screen_icon);
    }

    // A variable's full 64-bit pattern, for BCD words with something in the high half.
    void set_raw(uint32_t token, uint64_t bits) { gauge->set_var(token, std::bit_cast<double>(bits)); }

    const host::ModuleRuntime& memory() const { return gauge->runtime(); }

    // Runs f with the record declarations of the loaded module's pointer width.
    template <class F> decltype(auto) with_records(F&& f) const {
        return host::visit_pointer_model(gauge->runtime().pointer_size(), std::forward<F>(f));
    }

    std::unique_ptr<host::InProcessGaugeHost> gauge;
};

inline void expect_click_sounds(const std::vector<host::SoundRequest>& sounds, std::size_t count) {
    ASSERT_EQ(sounds.size(), count);
    for (const auto& s : sounds) {
        EXPECT_EQ(s.sound, "sound\\click2.wav");
        EXPECT_EQ(s.module, 0u);
        EXPECT_EQ(s.flags, 0x20001u);
    }
}

}  // namespace adf
