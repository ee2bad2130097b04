// A loaded radio stack with names for its elements (chain order) and its controls.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/sim_ids.h"
#include "tests/support/backends.h"

namespace radio {

// Gives each test a freshly loaded gauge: SetUp loads it for the backend under test and sets the
// supply variable to 1. A test then sets variables or clicks, and draws a frame whose views it
// indexes with these enumerators. They carry no values of their own, so their order must follow
// the order in which the host returns the elements; one put in the wrong place shifts the later
// names.
enum Element : std::size_t {
    background, com1_active_text, com1_standby_text, nav1_active_text, nav1_standby_text,
    com2_active_text, com2_standby_text, nav2_active_text, nav2_standby_text, com_active_icon,
    nav_active_icon, ground_speed_text, heading_text, dme1_text, minutes_text, dme2_text,
    dme1_label_icon, dme2_label_icon, dme1_unit_icon, dme2_unit_icon, on_button_icon,
    cdi1_marker, cdi2_marker, nav1_bearing_text, nav2_bearing_text, dme1_button_icon,
    knt1_button_icon, dme2_button_icon, knt2_button_icon, atc_button_icon, screen_mask_icon,
    element_count
};

// Host variable tokens of the module's own list.
enum Token : uint32_t {
    com1_select = sim::var::com1_selected, com2_select = sim::var::com2_selected,
    com_both_select = sim::var::com_both_selected, nav1_signal = sim::var::nav1_signal,
    nav2_signal = sim::var::nav2_signal, dme1_speed = sim::var::dme1_speed,
    dme1_distance = sim::var::dme1_distance, dme2_speed = sim::var::dme2_speed,
    dme2_distance = sim::var::dme2_distance, supply = sim::var::supply, heading = sim::var::heading,
};

// A point inside each push button.
struct Point { int32_t x, y; };
constexpr Point kOn{370, 340}, kDme1{110, 305}, kKnt1{170, 305}, kDme2{300, 305},
    kKnt2{370, 305}, kAtc{240, 305}, kScreen{240, 150};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class RadioStackTest : public ::testing::TestWithParam<testing_support::Backend> {
protected:
    void SetUp() override {
        load();
        gauge->set_var(supply, 1.0);
    }

    // Destroys the old host before creating the next. A test that calls this itself, for example
    // with other options, also loses the supply value from SetUp and has to set it again if it
    // needs power.
    void load(host::GaugeHostOptions options = {}) {
        gauge.reset();
        gauge = testing_support::load_gauge(GetParam(), "Brevanolis", options);
    }

    // Clicks a point that must reach a handler.
    void press(Point p) { ASSERT_GE(gauge->click(p.x, p.y), 0) << "no area at " << p.x << "," << p.y; }

    std::vector<host::ElementView> frame() { return gauge->frame(); }

    // Draws a whole new frame on each call, so two calls read two different frames.
    double image(Element e) { return frame()[e].result; }

    std::unique_ptr<host::InProcessGaugeHost> gauge;
};

}  // namespace radio
