// The unit's update cycle, power and the timed self-test, seen through its icons.
#include "tests/gauges/adf_transponder_fixture.h"

namespace adf {
namespace {

using testing_support::all_backends;
using testing_support::BackendName;

class AdfTransponderState : public AdfTransponderTest {};

TEST_P(AdfTransponderState, PreUpdateLooksUpItsFourVariablesInOrderAndNothingElseDoes) {
    gauge->take_lookups();
    gauge->service(frame::kPreUpdate);
    EXPECT_EQ(gauge->take_lookups(), (std::vector<uint32_t>{adf_extended, adf_signal, tick, supply}));
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 0xFFFFFFFFu}) {
        gauge->service(code);
        EXPECT_TRUE(gauge->take_lookups().empty()) << "code " << code;
    }
}

// ON with the self-test running in phase 5 and the VFR latch set.
struct Busy {
    double on, vfr, screen;
    bool operator==(const Busy&) const = default;
};

Busy busy_view(const std::vector<host::ElementView>& v) {
    return {v[on_button_icon].result, v[vfr_button_icon].result, v[selftest_screen_icon].result};
}

void PrintTo(const Busy& b, std::ostream* out) { *out << "{on " << b.on << ", vfr " << b.vfr << ", screen " << b.screen << "}"; }

TEST_P(AdfTransponderState, OtherServiceCodesChangeNothing) {
    load();  // before the first pre-draw, so a stray reset would show
    gauge->set_var(tick, 100);
    gauge->service(frame::kPreUpdate);
    press(kOn);
    press(kVfr);
    gauge->set_var(tick, 125);
    gauge->service(frame::kPreUpdate);
    const Busy busy{1, 1, 5};
    ASSERT_EQ(busy_view(gauge->draw()), busy);
    gauge->set_var(supply, 0.0);  // a stray pre-update would switch off
    gauge->set_var(tick, 0);      // and move the self-test back to phase 0
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 11u, 12u, 13u, 200u, 0xFFFFFFFFu})
        gauge->service(code);
    EXPECT_EQ(busy_view(gauge->draw()), busy);
}

TEST_P(AdfTransponderState, OnlyTheFirstPreDrawResetsTheStateWords) {
    load();
    gauge->set_var(tick, 100);
    gauge->service(frame::kPreUpdate);
    press(kOn);
    press(kVfr);
    gauge->set_var(tick, 125);
    gauge->service(frame::kPreUpdate);
    ASSERT_EQ(busy_view(gauge->draw()), (Busy{1, 1, 5}));
    gauge->service(frame::kPreDraw);
    EXPECT_EQ(busy_view(gauge->draw()), (Busy{0, 0, 0}));
    // The phase was reset too: a NaN tick passes no test, so the unit shows the phase as it is.
    switch_on_at(1000);
    EXPECT_EQ(screen_at(kNaN), 0);

    // Later pre-draws reset nothing.
    press(kOn);
    switch_on_at(2000);
    press(kVfr);
    const Busy busy{1, 1, 5};
    gauge->set_var(tick, 2030);
    ASSERT_EQ(busy_view(frame()), busy);
    for (int i = 0; i < 3; ++i) gauge->service(frame::kPreDraw);
    EXPECT_EQ(busy_view(gauge->draw()), busy);
}

struct SupplyCase {
    double supply;
    bool stays_on;
};

TEST_P(AdfTransponderState, SupplyAtExactlyZeroSwitchesOffAndNeverOn) {
    const SupplyCase cases[] = {{0.0, false},  {-0.0, false},     {kNaN, true}, {1e-300, true},
                                {5e-324, true}, {-5e-324, true}, {-1.0, true}, {28.0, true}};
    for (const SupplyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "supply " << c.supply);
        load();
        frame();
        switch_on_at(0);
        gauge->set_var(supply, c.supply);
        double on = c.stays_on ? 1.0 : 0.0;
        EXPECT_EQ(image(on_button_icon), on);
        EXPECT_EQ(screen_at(36), c.stays_on ? 6.0 : 0.0);
        // The supply coming back leaves the unit as it is.
        gauge->set_var(supply, 1.0);
        EXPECT_EQ(image(on_button_icon), on);
    }
}

TEST_P(AdfTransponderState, UnitStaysOffWithoutItsOnButton) {
    for (double s : {1.0, 28.0, kNaN, kInf}) {
        gauge->set_var(supply, s);
        auto views = frame();
        EXPECT_EQ(views[on_button_icon].result, 0) << "supply " << s;
        EXPECT_EQ(views[selftest_screen_icon].result, 0) << "supply " << s;
    }
}

struct Timing {
    double elapsed;  // ticks since switch-on
    double screen;   // after a fresh load, so an untouched phase is 0
};

TEST_P(AdfTransponderState, SelfTestScreenFollowsStrictThresholds) {
    const Timing cases[] = {
        {-1, 0},  {0, 0},     {8.75, 0},  {9, 1},  {11.75, 1}, {12, 2},     {14.5, 2}, {15, 3},
        {18, 4},  {20.75, 4}, {21, 5},    {35.75, 5}, {36, 6}, {39.75, 6}, {40, 6},   {1e6, 6},
        {kInf, 6},
    };
    for (double start : {1000.0, -5000.0}) {
        for (const Timing& c : cases) {
            SCOPED_TRACE(::testing::Message() << "start " << start << " elapsed " << c.elapsed);
            load();
            frame();
            switch_on_at(start);
            EXPECT_EQ(screen_at(start + c.elapsed), c.screen);
        }
    }
}

// The panel is drawn at the simulator's frame rate, not once a tick: whatever the spacing of
// the evaluations, the first one 36 or more ticks after switch-on opens the screen for good,
// and none before it does.
TEST_P(AdfTransponderState, TheSelfTestFinishesWhateverTheFrameRate) {
    constexpr double kStart = 1000;
    for (int step = 1; step <= 20; ++step) {
        SCOPED_TRACE(::testing::Message() << "a frame every " << step << " ticks");
        load();
        frame();
        switch_on_at(kStart);
        double e = 0;
        for (; e < 36; e += step) {
            double shown = screen_at(kStart + e);
            EXPECT_NE(shown, 6) << e << " ticks after switch-on";
            EXPECT_EQ(shown, e < 9 ? 0 : e < 12 ? 1 : e < 15 ? 2 : e < 18 ? 3 : e < 21 ? 4 : 5)
                << e << " ticks after switch-on";
        }
        EXPECT_EQ(screen_at(kStart + e), 6) << "the first frame from 36 ticks on, at " << e;
        for (int more = 1; more <= 50; ++more) ASSERT_EQ(screen_at(kStart + e + more * step), 6);
    }
}

struct LateFrame {
    const char* what;
    std::vector<double> before;  // frames after switch-on, in ticks since it
    double late;                 // the frame that must open the screen
};

TEST_P(AdfTransponderState, AFirstFrameLongAfterSwitchOnOrAStallOpensTheScreenAndMarksIt) {
    const LateFrame cases[] = {
        {"first frame at 40", {}, 40},
        {"first frame at 1000", {}, 1000},
        {"first frame at 2^31 ticks", {}, 2147483648.0},
        {"stall in the dark", {0, 5}, 200},
        {"stall during the splash", {9, 15, 22, 30}, 41},
        {"stall at full brightness", {21, 35.75}, 500},
    };
    constexpr double kStart = 1000;
    for (const LateFrame& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        frame();
        switch_on_at(kStart);
        for (double e : c.before) ASSERT_NE(screen_at(kStart + e), 6) << e;
        EXPECT_EQ(screen_at(kStart + c.late), 6);
        // The completion mark was written: the counter starting again keeps the screen open.
        EXPECT_EQ(screen_at(3), 6);
        EXPECT_EQ(screen_at(kNaN), 6);
    }
}

TEST_P(AdfTransponderState, SwitchedOffLongAfterTheTestStartedTheScreenStaysUnlitAndUnmarked) {
    switch_on_at(1000);
    EXPECT_EQ(screen_at(1025), 5);
    press(kOn);
    EXPECT_EQ(screen_at(1100), 0);
    // No mark was written while off: back on, the test runs again from the new start.
    switch_on_at(2000);
    EXPECT_EQ(screen_at(2010), 1);
    EXPECT_EQ(screen_at(2060), 6);
}

TEST_P(AdfTransponderState, CompletionMarkKeepsTheScreenOpen) {
    switch_on_at(1000);
    EXPECT_EQ(screen_at(1020), 4);
    EXPECT_EQ(screen_at(1036), 6);
    // The counter starts again: without the mark this would be the unlit panel.
    for (double t : {0.0, 5.0, 1000.0, 1001.0, -60.0, kNaN, 1e9})
        EXPECT_EQ(screen_at(t), 6) << "tick " << t;
}

TEST_P(AdfTransponderState, CounterStartingAgainShowsTheUnlitPanel) {
    switch_on_at(1000);
    EXPECT_EQ(screen_at(1025), 5);
    EXPECT_EQ(screen_at(3), 0);
    EXPECT_EQ(screen_at(999.5), 0);
    EXPECT_EQ(screen_at(1012), 2);
}

TEST_P(AdfTransponderState, NanTicksLeaveThePhase) {
    switch_on_at(1000);
    EXPECT_EQ(screen_at(kNaN), 0);
    EXPECT_EQ(screen_at(1019), 4);
    EXPECT_EQ(screen_at(kNaN), 4);
    EXPECT_EQ(screen_at(-kNaN), 4);
    EXPECT_EQ(screen_at(1022), 5);
}

TEST_P(AdfTransponderState, SwitchingOffMidTestAndOnAgainRestarts) {
    switch_on_at(1000);
    EXPECT_EQ(screen_at(1019), 4);
    press(kOn);
    EXPECT_EQ(gauge->draw()[selftest_screen_icon].result, 0);
    EXPECT_EQ(screen_at(1037), 0);  // off: the phase moves on underneath
    switch_on_at(1100);
    EXPECT_EQ(screen_at(1100), 0);
    EXPECT_EQ(screen_at(1109), 1);
    EXPECT_EQ(screen_at(1136), 6);
    EXPECT_EQ(screen_at(50), 6);
}

TEST_P(AdfTransponderState, RestartAfterACompletedTestOpensAtOnceWithoutAnEvaluationInTheWindow) {
    switch_on_at(1000);
    EXPECT_EQ(screen_at(1036), 6);
    press(kOn);
    EXPECT_EQ(image(selftest_screen_icon), 0);
    switch_on_at(2000);
    EXPECT_EQ(screen_at(2050), 6);  // the phase left at 6 opens the screen and marks it
    EXPECT_EQ(screen_at(0), 6);
}

struct SwitchOnCase {
    double tick;   // at switch-on
    double probe;  // tick of the first evaluation
    double screen;
};

TEST_P(AdfTransponderState, SwitchOnTickIsTruncatedTowardZeroWithADefinedResultForEveryDouble) {
    constexpr double kMax = 2147483647.0, kMin = -2147483648.0;
    const SwitchOnCase cases[] = {
        {500.75, 509.0, 1},          // start 500, not 501
        {500.75, 508.75, 0},
        {-500.75, -491.5, 0},        // start -500, not -501
        {-500.75, -491.0, 1},
        {kNaN, 9.0, 1},              // start 0
        {kNaN, 8.5, 0},
        {kInf, -2147483639.5, 1},    // start INT32_MAX; s + 9 wraps to INT32_MIN + 8
        {1e300, -2147483639.5, 1},
        {kMax, -2147483639.5, 1},
        {2147483648.0, -2147483639.5, 1},
        {-kInf, -2147483630.0, 4},   // start INT32_MIN
        {-1e300, -2147483630.0, 4},
        {kMin, -2147483630.0, 4},
        {-2147483649.0, -2147483639.5, 0},
    };
    for (const SwitchOnCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "switch-on tick " << c.tick << " probe " << c.probe);
        load();
        frame();
        switch_on_at(c.tick);
        EXPECT_EQ(screen_at(c.probe), c.screen);
    }
}

TEST_P(AdfTransponderState, ThresholdsWrapAsThirtyTwoBitSums) {
    // Start 2147483620: s + 21 still fits, s + 36 and s + 40 wrap to large negatives.
    switch_on_at(2147483620.0);
    EXPECT_EQ(screen_at(2147483639.0), 4);
    EXPECT_EQ(screen_at(2147483642.0), 4);  // past s + 21 no threshold lies above the tick
    // The opening counts the ticks themselves, so the wrapped sums neither open it early
    EXPECT_EQ(screen_at(2147483655.0), 4);
    // nor keep it shut.
    EXPECT_EQ(screen_at(2147483656.0), 6);
}

TEST_P(AdfTransponderState, SwitchedOffTheScreenShowsTheUnlitPanelWhateverThePhase) {
    switch_on_at(1000);
    EXPECT_EQ(screen_at(1025), 5);
    press(kOn);
    for (double t : {1000.0, 1010.0, 1030.0, 1037.0, 1045.0, kNaN})
        EXPECT_EQ(screen_at(t), 0) << "tick " << t;
}

INSTANTIATE_TEST_SUITE_P(Backends, AdfTransponderState, ::testing::ValuesIn(all_backends()), BackendName());

}  // namespace
}  // namespace adf
