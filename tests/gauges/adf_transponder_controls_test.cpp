// The unit's mouse areas and handlers, reached only through the declared mouse list.
#include "tests/gauges/adf_transponder_fixture.h"

namespace adf {
namespace {

using testing_support::all_backends;
using testing_support::BackendName;

class AdfTransponderControls : public AdfTransponderTest {};

// The VFR latch is set before each click, so the lamp shows whether the area cleared it (0) or
// left it alone (2).
TEST_P(AdfTransponderControls, ForwardingAreasSendOneEventAtEveryCornerWithoutSound) {
    for (std::size_t i = 0; i < std::size(kAreas); ++i) {
        const Area& a = kAreas[i];
        if (a.event == 0) continue;
        const int index = static_cast<int>(i + 1);  // in the mouse list, after its parent record
        // The far corners are the last pixels inside: x 10 with width 20 ends at 29.
        const Point corners[] = {{a.x, a.y}, {a.x + a.width - 1, a.y + a.height - 1},
                                 {a.x + a.width - 1, a.y}, {a.x, a.y + a.height - 1}};
        for (Point p : corners) {
            SCOPED_TRACE(::testing::Message() << "area " << index << " at " << p.x << "," << p.y);
            press(kVfr);  // set the latch
            ASSERT_EQ(image(vfr_button_icon), 2);
            // Drops the event and sound output of the VFR press, so what follows belongs to the
            // area alone.
            gauge->take_key_events();
            gauge->take_sounds();
            EXPECT_EQ(gauge->click(p.x, p.y), index);
            EXPECT_EQ(gauge->take_key_events(), (Events{{a.event, 0}}));
            EXPECT_TRUE(gauge->take_sounds().empty());
            auto views = frame();
            EXPECT_EQ(views[vfr_button_icon].result, a.clears_vfr ? 0 : 2);
            EXPECT_EQ(views[on_button_icon].result, 0);
            // VFR is a toggle. If the latch stayed set, the press at the next corner would clear
            // it and the assertion on the lamp would fail.
            if (!a.clears_vfr) press(kVfr);  // clear it again
        }
        gauge->take_key_events();
        // One pixel outside reaches nothing.
        for (Point p : {Point{a.x - 1, a.y}, Point{a.x, a.y - 1}, Point{a.x + a.width, a.y},
                        Point{a.x, a.y + a.height}})
            EXPECT_EQ(gauge->click(p.x, p.y), -1) << "area " << index << " at " << p.x << "," << p.y;
        EXPECT_TRUE(gauge->take_key_events().empty());
    }
}

TEST_P(AdfTransponderControls, CodeDigitButtonLeavesAClearLatchClearAndStillSends) {
    switch_on_at(0);
    gauge->take_key_events();
    for (Point p : {kDigit1, kDigit2, kDigit3, kDigit4}) press(p);
    EXPECT_EQ(gauge->take_key_events(), (Events{{65651, 0}, {65652, 0}, {65653, 0}, {65654, 0}}));
    EXPECT_EQ(image(vfr_button_icon), 0);
    EXPECT_EQ(image(on_button_icon), 1);  // power untouched
}

// The sequence is the same whether the press sets or clears the latch. The lamp shows 2 for a set
// latch without power, 1 with power, and 0 when clear.
TEST_P(AdfTransponderControls, VfrTogglesAndSendsTheCode1200SequenceEveryTime) {
    const Events sequence{{65715, 0}, {65651, 0}, {65652, 0}, {65652, 0}};
    struct Step { bool on; double lamp; };
    const Step steps[] = {{false, 2}, {false, 0}, {true, 1}, {true, 0}};
    for (const Step& s : steps) {
        // Switches on once, before the third step; the fourth finds the power already on. The
        // latch is clear by then, and the output of switching on is dropped below.
        if (s.on && image(on_button_icon) == 0) switch_on_at(0);
        gauge->take_key_events();
        gauge->take_sounds();
        EXPECT_EQ(gauge->click(kVfr.x, kVfr.y), 8);
        EXPECT_EQ(gauge->take_key_events(), sequence);
        expect_click_sounds(gauge->take_sounds(), 1);
        EXPECT_EQ(image(vfr_button_icon), s.lamp);
    }
}

TEST_P(AdfTransponderControls, OnSendsThreeEventsTogglesPowerClearsTheLatchAndClicks) {
    const Events on_events{{66122, 0}, {66123, 0}, {65715, 0}};
    for (double power : {1.0, 0.0, 1.0, 0.0}) {
        SCOPED_TRACE(::testing::Message() << "to power " << power);
        // ON clears the latch, so it must be set again in each round for the final lamp check to
        // prove anything.
        press(kVfr);
        gauge->take_key_events();
        gauge->take_sounds();
        EXPECT_EQ(gauge->click(kOn.x, kOn.y), 9);
        EXPECT_EQ(gauge->take_key_events(), on_events);
        expect_click_sounds(gauge->take_sounds(), 1);
        auto views = frame();
        EXPECT_EQ(views[on_button_icon].result, power);
        EXPECT_EQ(views[vfr_button_icon].result, 0);
    }
}

// No frame runs between the two presses, so each must act on the power state directly: 0 to 1 and
// back to 0. The sounds are not emptied after the VFR press, which is why three are expected.
TEST_P(AdfTransponderControls, TwoPressesOfOnSendSixEventsAndLeavePowerAsItWas) {
    press(kVfr);
    gauge->take_key_events();
    press(kOn);
    press(kOn);
    EXPECT_EQ(gauge->take_key_events(),
              (Events{{66122, 0}, {66123, 0}, {65715, 0}, {66122, 0}, {66123, 0}, {65715, 0}}));
    expect_click_sounds(gauge->take_sounds(), 3);  // VFR and both presses of ON
    auto views = frame();
    EXPECT_EQ(views[on_button_icon].result, 0);
    EXPECT_EQ(views[vfr_button_icon].result, 0);
}

TEST_P(AdfTransponderControls, OnWithoutSupplyHoldsOnlyUntilThePreUpdate) {
    gauge->set_var(tick, 700);
    frame();
    // Set after the frame, so the gauge has not yet acted on the lost supply when ON is pressed. A
    // bare draw() therefore shows power 1, and the next image() shows 0.
    gauge->set_var(supply, 0.0);
    press(kVfr);
    gauge->take_key_events();
    gauge->take_sounds();
    press(kOn);
    EXPECT_EQ(gauge->take_key_events(), (Events{{66122, 0}, {66123, 0}, {65715, 0}}));
    expect_click_sounds(gauge->take_sounds(), 1);
    auto before = gauge->draw();  // no pre-update yet
    EXPECT_EQ(before[on_button_icon].result, 1);
    EXPECT_EQ(before[vfr_button_icon].result, 0);
    EXPECT_EQ(before[selftest_screen_icon].result, 0);  // the self-test began at tick 700
    EXPECT_EQ(image(on_button_icon), 0);
}

// The frame sees tick 100, while 5000 is replaced before another frame can see it. At 109 the
// self-test is 9 ticks old if timed from 100, but would be at -4891 if timed from 5000.
TEST_P(AdfTransponderControls, SwitchOnTakesTheTickOfTheLastPreUpdate) {
    gauge->set_var(tick, 100);
    frame();
    gauge->set_var(tick, 5000);  // not yet looked up
    press(kOn);
    gauge->set_var(tick, 109);
    EXPECT_EQ(image(selftest_screen_icon), 1);  // timed from 100
}

TEST_P(AdfTransponderControls, PaintedControlsWithoutAnAreaDoNothing) {
    // ADF and BFO buttons, the mode knob, buttons 0, 5, 6 and 7, the screen and the nameplate.
    const Point dead[] = {{90, 30},   {90, 55},   {112, 40},  {30, 140},  {45, 160},
                          {108, 162}, {258, 162}, {288, 162}, {318, 162}, {200, 60},
                          {300, 100}, {150, 50},  {400, 15},  {0, 0},     {417, 179}};
    // With the latch set and power off, a stray toggle of either would change the icons checked at
    // the end.
    press(kVfr);
    gauge->take_key_events();
    gauge->take_sounds();
    for (Point p : dead) EXPECT_EQ(gauge->click(p.x, p.y), -1) << p.x << "," << p.y;
    EXPECT_TRUE(gauge->take_key_events().empty());
    EXPECT_TRUE(gauge->take_sounds().empty());
    auto views = frame();
    EXPECT_EQ(views[vfr_button_icon].result, 2);
    EXPECT_EQ(views[on_button_icon].result, 0);
}

TEST_P(AdfTransponderControls, NoAreaRepeatsWhileHeld) {
    for (Point p : {kKnobUp, kKnobDown, kS1, kS2, kS3, kDigit1, kDigit2, kDigit3, kDigit4, kVfr, kOn}) {
        // Proves the point hits an area, so the -1 from hold() means that the area ignores
        // holding, not that the point missed.
        EXPECT_GE(gauge->click(p.x, p.y), 1) << p.x << "," << p.y;  // an area is there
        gauge->take_key_events();
        EXPECT_EQ(gauge->hold(p.x, p.y), -1) << p.x << "," << p.y;
        EXPECT_TRUE(gauge->take_key_events().empty()) << p.x << "," << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AdfTransponderControls, ::testing::ValuesIn(all_backends()), BackendName());

}  // namespace
}  // namespace adf
