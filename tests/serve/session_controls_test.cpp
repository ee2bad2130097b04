// The session as a whole: the model clock paused and stepped, the model reset, saved and
// restored (strictly), and the names the page shows for gauges and their controls.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "host/gauge/control_names.h"
#include "host/serve/model_snapshot.h"
#include "host/serve/panel_session.h"
#include "tests/serve/serve_fixture.h"

namespace serve_tests {
namespace {

using host::control_name;
using host::serve::GaugeState;
using host::serve::PanelSession;
using host::model::Radio;
using host::serve::Refusal;
using nlohmann::json;

// Each test gets a fresh session, with Brevanolis as gauge 0 and TESMORA as gauge 1. The tests
// drive its ticks themselves, so tick and frame counts can be compared exactly.
class SessionControlsTest : public ::testing::Test {
protected:
    PanelSession session{both_gauges()};

    // Press and release with no tick between, so a repeating area steps once.
    void click(int gauge, Point p) {
        session.mouse().press(gauge, p.x, p.y);
        session.mouse().release(gauge, p.x, p.y);
    }
    uint64_t frame(int gauge) { return session.state(0).gauges.at(gauge).frames; }
    // Value 81 is the one a saved model calls "heading": the round trip below sets it by number
    // and finds it by name.
    double heading() const { return session.model().value(81)->number; }
};

TEST_F(SessionControlsTest, AClickIsPressedAndLetGoAtOnce) {
    auto pressed = session.mouse().click(0, kCom1WholeUp.x, kCom1WholeUp.y);
    EXPECT_EQ(pressed.area, 10);
    EXPECT_TRUE(pressed.repeats) << "the area repeats when held";
    EXPECT_FALSE(session.state(0).gauges[0].held.has_value());
    // Ticks past the repeat delay and three repeat intervals: had the click left the area held,
    // the standby would have gone beyond the one step from 118000 to 119000 kHz.
    for (int i = 0; i < host::serve::kRepeatDelay + 3 * host::serve::kRepeatEvery; ++i) session.clock().tick();
    EXPECT_EQ(session.model().standby_khz(Radio::com1), 119000) << "one step, no repeats";
    EXPECT_THROW(session.mouse().click(5, 1, 1), Refusal);
}

TEST_F(SessionControlsTest, PausedTicksDoNothingAndAStepIsOneTick) {
    session.clock().tick();
    uint64_t ticks = session.model().ticks(), radio_frame = frame(0);
    session.clock().set_paused(true);
    EXPECT_TRUE(session.clock().paused());
    EXPECT_TRUE(session.state(0).paused);
    for (int i = 0; i < 10; ++i) session.clock().tick();
    EXPECT_EQ(session.model().ticks(), ticks) << "the model stood still";
    EXPECT_EQ(frame(0), radio_frame) << "and so did the gauges";
    session.clock().step();
    EXPECT_EQ(session.model().ticks(), ticks + 1);
    EXPECT_EQ(frame(0), radio_frame + 1);
    // Value 1 is the tick count as the model's values carry it, so it must match ticks() after a
    // step too.
    EXPECT_EQ(session.model().value(1)->number, static_cast<double>(ticks + 1)) << "the tick counter follows";
    session.clock().set_paused(false);
    session.clock().tick();
    EXPECT_EQ(session.model().ticks(), ticks + 2);
    EXPECT_EQ(count_log(session.log(), "clock paused"), 1);
    EXPECT_EQ(count_log(session.log(), "clock running"), 1);
}

TEST_F(SessionControlsTest, SaveResetRestoreRoundTrip) {
    click(0, kCom1WholeUp);  // COM1 standby 119.000
    ASSERT_NO_THROW(session.controls().set(81, 200));
    // Standby, heading and supply now all differ from what reset() gives, so the reset and the
    // restore each have something to change.
    session.controls().set_supply(false);
    std::string saved = session.controls().save();
    json doc = json::parse(saved);
    EXPECT_EQ(doc["gaugehost_model"], 1);
    EXPECT_EQ(doc["values"]["com1_standby"], 119000);
    EXPECT_EQ(doc["values"]["heading"], 200);
    EXPECT_EQ(doc["values"]["supply"], 0);
    EXPECT_EQ(doc["values"]["squawk"], 7000);

    // Ticks after the save: the reset must keep this count, and the save at the end must still
    // equal the first, as the clock is no part of a snapshot.
    for (int i = 0; i < 3; ++i) session.clock().tick();
    uint64_t ticks = session.model().ticks();
    session.controls().reset();
    EXPECT_EQ(session.model().standby_khz(Radio::com1), 118000);
    EXPECT_EQ(heading(), 90);
    EXPECT_TRUE(session.model().supply());
    EXPECT_EQ(session.model().ticks(), ticks) << "the clock runs on";

    session.controls().restore(saved);
    EXPECT_EQ(session.model().standby_khz(Radio::com1), 119000);
    EXPECT_EQ(heading(), 200);
    EXPECT_FALSE(session.model().supply());
    // Compared as text, so a changed key order or number format would show as well.
    EXPECT_EQ(session.controls().save(), saved) << "what was saved comes back exactly";
    EXPECT_EQ(count_log(session.log(), "model reset"), 1);
    EXPECT_EQ(count_log(session.log(), "model restored"), 1);
}

// A saved model with one value changed or one key added or taken away.
std::string edited(const std::function<void(json&)>& edit) {
    // Starts from the snapshot of a default model, so the one edit is the only thing that can make
    // the text wrong.
    json doc = json::parse(host::serve::save_snapshot(host::serve::SimModel{}));
    edit(doc);
    return doc.dump();
}

struct BadSnapshot {
    const char* what;
    std::string text;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the label; without it a failure
// would show the struct's raw bytes.
void PrintTo(const BadSnapshot& b, std::ostream* out) { *out << b.what; }

// SessionControlsTest already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class BadSnapshots : public SessionControlsTest, public ::testing::WithParamInterface<BadSnapshot> {};

TEST_P(BadSnapshots, RefusedWithOneLineAndTheModelUntouched) {
    const BadSnapshot& b = GetParam();
    // Moved off the default 90 that edited() starts from, so a restore that took some values
    // before refusing would show in the last comparison.
    ASSERT_NO_THROW(session.controls().set(81, 123));
    std::string before = session.controls().save();
    // Caught by hand, since the message is checked and not only the type. FAIL() returns from the
    // test, and an exception that is no InputError escapes the handler and fails it.
    try {
        session.controls().restore(b.text);
        FAIL() << "taken: " << b.text;
    } catch (const host::InputError& e) {
        // Bad input, whichever part refused it: a Refusal of another reason would answer 404 or 409.
        if (auto* r = dynamic_cast<const Refusal*>(&e)) EXPECT_EQ(r->reason, Refusal::Reason::bad_input);
        std::string line = e.what();
        EXPECT_NE(line.find(b.reason), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_EQ(session.controls().save(), before);
}

// Rows made by edited() differ from a valid snapshot in one place, which ties the reason to that
// check. Squawk 7800 has four digits, but one is an 8. The last row's key is 500 control
// characters: the message must cut it short, as the "..." shows, and still be one line.
INSTANTIATE_TEST_SUITE_P(Table, BadSnapshots, ::testing::Values(
    BadSnapshot{"not JSON", "{\"gaugehost_model\": 1,", "not JSON"},
    BadSnapshot{"an array", "[1, 2]", "JSON object"},
    BadSnapshot{"no version", edited([](json& d) { d.erase("gaugehost_model"); }), "not a saved model"},
    BadSnapshot{"version 2", edited([](json& d) { d["gaugehost_model"] = 2; }), "not a saved model"},
    BadSnapshot{"extra key", edited([](json& d) { d["comment"] = "hi"; }), "unknown key \"comment\""},
    BadSnapshot{"no values", edited([](json& d) { d.erase("values"); }), "no \"values\" object"},
    BadSnapshot{"unknown value", edited([](json& d) { d["values"]["warp"] = 9; }), "unknown value \"warp\""},
    BadSnapshot{"a token for a name", edited([](json& d) { d["values"]["81"] = 90; }), "unknown value \"81\""},
    BadSnapshot{"clock is not saved", edited([](json& d) { d["values"]["tick"] = 5; }), "unknown value \"tick\""},
    BadSnapshot{"missing value", edited([](json& d) { d["values"].erase("squawk"); }), "lacks \"squawk\""},
    BadSnapshot{"string value", edited([](json& d) { d["values"]["heading"] = "90"; }), "must be a number"},
    BadSnapshot{"bool value", edited([](json& d) { d["values"]["supply"] = true; }), "must be a number"},
    BadSnapshot{"out of range", edited([](json& d) { d["values"]["heading"] = 400; }), "outside 0 .. 360"},
    BadSnapshot{"off the channel grid", edited([](json& d) { d["values"]["com1_active"] = 118010; }), "com1_active"},
    BadSnapshot{"code digit 8", edited([](json& d) { d["values"]["squawk"] = 7800; }), "digits 0-7"},
    BadSnapshot{"flag 0.35", edited([](json& d) { d["values"]["nav1_signal"] = 0.35; }), "must be 0 or 1"},
    BadSnapshot{"long control key", edited([](json& d) { d["values"][std::string(500, '\x01')] = 1; }), "..."}));

TEST_F(SessionControlsTest, TwoCopiesOfOneGaugeAreToldApart) {
    PanelSession twins{gauges({"Brevanolis", "TESMORA", "Brevanolis"})};
    auto state = twins.state(0);
    EXPECT_EQ(state.gauges[0].label, "Brevanolis #1");
    EXPECT_EQ(state.gauges[1].label, "TESMORA");
    // Copies are numbered among gauges of the same name, not by index: TESMORA at index 1 takes no
    // number, and index 2 becomes #2.
    EXPECT_EQ(state.gauges[2].label, "Brevanolis #2");
    twins.mouse().press(2, kRadioOn.x, kRadioOn.y);
    EXPECT_EQ(count_log(twins.log(), "Brevanolis #2: click 370,340 Power on/off (area 2)"), 1);
    EXPECT_EQ(count_log(twins.log(), "Brevanolis #1:"), 0);
    EXPECT_EQ(session.state(0).gauges[0].label, "Brevanolis") << "one copy needs no number";
}

TEST_F(SessionControlsTest, AreasCarryTheNamesKeptBesideEachMouseList) {
    auto state = session.state(0);
    auto name_of = [&state](int gauge, std::size_t area) {
        for (const GaugeState::Area& a : state.gauges.at(gauge).areas)
            if (a.index == area) return a.name;
        return std::string("(no area)");
    };
    EXPECT_EQ(name_of(0, 10), "COM 1 standby, MHz up");
    EXPECT_EQ(name_of(0, 2), "Power on/off");
    EXPECT_EQ(name_of(1, 8), "Transponder VFR code (1200)");
    EXPECT_EQ(name_of(1, 11), "ADF knob, tenths of kHz down");
    // rfind from position 0 looks only at the start: a name beginning "area " is the fallback
    // control_name() gives an area without a name.
    for (const auto& g : state.gauges)
        for (const GaugeState::Area& a : g.areas) EXPECT_NE(a.name.rfind("area ", 0), 0u) << g.name << " " << a.index;
    // Gauge name, list number and area index must all match; the calls below change one at a time
    // and get "area N" back.
    EXPECT_EQ(control_name("Brevanolis", 28, 13), "COM 1 standby, kHz down");
    EXPECT_EQ(control_name("Brevanolis", 27, 13), "area 13") << "another list than the one named";
    EXPECT_EQ(control_name("Other", 28, 13), "area 13");
    EXPECT_EQ(control_name("Brevanolis", 28, 0), "area 0") << "the parent entry has no name";
    EXPECT_EQ(control_name("Brevanolis", 28, 99), "area 99");
}

}  // namespace
}  // namespace serve_tests
