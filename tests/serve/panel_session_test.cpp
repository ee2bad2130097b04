// The live panel's session without HTTP: presses, holds and their repeats, refusals, page
// controls and the tick, on the native builds of both gauges.
#include <gtest/gtest.h>

#include <chrono>

#include "host/serve/panel_session.h"
#include "tests/serve/serve_fixture.h"

namespace serve_tests {
namespace {

using host::serve::GaugeState;
using host::serve::kHoldSilence;
using host::serve::kPressesPerTick;
using host::serve::kRepeatDelay;
using host::serve::kRepeatEvery;
using host::serve::PanelSession;
using host::serve::PressResult;
using host::model::Radio;
using host::serve::Refusal;

// Fixture that owns a session with both gauges and a hand-moved clock for presses. Two times run
// apart here: gauge time moves only when a test calls ticks(), and press time only when it moves
// the manual clock. A test that ticks but leaves the manual clock alone is therefore still
// spending one tick's allowance of presses.
class PanelSessionTest : public ::testing::Test {
protected:
    // The mouse takes its time from the manual clock before the first press, so how many presses
    // are taken never depends on how fast the test machine is.
    PanelSessionTest() { session.mouse().set_clock(presses.clock()); }

    PanelSession session{both_gauges()};
    ManualClock presses;

    void ticks(int n) {
        for (int i = 0; i < n; ++i) session.clock().tick();
    }
    // A press and a release at one point with no tick between, so no repeat can fall inside it.
    // The press's result is handed back, because it says whether the click was dropped; the
    // release's answer is not looked at.
    PressResult click(int gauge, Point p) {
        PressResult r = session.mouse().press(gauge, p.x, p.y);
        session.mouse().release(gauge, p.x, p.y);
        return r;
    }
    int standby_com1() const { return session.model().standby_khz(Radio::com1); }
    // Counts over the session's log since its start, not since the last call, so tests compare
    // with totals.
    int logged(const std::string& needle) const { return count_log(session.log(), needle); }
    std::string text_of(int gauge, uint32_t token) {
        // The state is kept in a local because the loop holds a reference into its vectors, which
        // has to stay valid until the text is returned.
        host::serve::PanelState state = session.state(0);
        for (const GaugeState::Text& t : state.gauges.at(gauge).texts)
            if (t.token == token) return t.text;
        // ASSERT macros need a function returning void, so a missing token is reported with
        // ADD_FAILURE and an empty text goes back to the caller.
        ADD_FAILURE() << "no text with token " << token;
        return {};
    }
};

// A result's sounds belong to that press alone, while the state's count runs over the whole
// session. So the miss reports 0 although one sound was played before it.
TEST_F(PanelSessionTest, APressClicksOnceAndCountsTheSound) {
    PressResult on = session.mouse().press(0, kRadioOn.x, kRadioOn.y);
    EXPECT_EQ(on.area, 2);
    EXPECT_FALSE(on.repeats);
    EXPECT_EQ(on.sounds, 1u);
    // Forty ticks in steps of ten, with a heartbeat after each step, so that silence does not end
    // the hold and the release below still finds it.
    for (int i = 0; i < 4; ++i) {  // held, its page confirming: the ON button does not repeat
        ticks(10);
        session.mouse().heartbeat("");
    }
    EXPECT_TRUE(session.mouse().release(0, kRadioOn.x, kRadioOn.y));
    EXPECT_EQ(session.state(0).sounds, 1u);
    EXPECT_EQ(logged("Brevanolis: sound sound\\click2.wav (flags 0x20001)"), 1);
    // An area of -1 means the point is on the gauge but in no mouse area. That is a valid press:
    // it is held and must be released like another, and only the second release finds nothing.
    PressResult miss = session.mouse().press(0, kRadioScreen.x, kRadioScreen.y);
    EXPECT_EQ(miss.area, -1);
    EXPECT_EQ(miss.sounds, 0u);
    EXPECT_TRUE(session.mouse().release(0, kRadioScreen.x, kRadioScreen.y)) << "held even where no area is";
    EXPECT_FALSE(session.mouse().release(0, kRadioScreen.x, kRadioScreen.y)) << "nothing left to release";
}

// The ticks add up to kRepeatDelay + 2 * kRepeatEvery, which gives three repeats: one at the delay
// and two more a period apart. With the click itself the standby frequency goes 118000, 119000,
// 120000, 121000, 122000 kHz.
TEST_F(PanelSessionTest, HeldKnobRepeatsAfterTheDelayThenEveryFewTicksUntilReleased) {
    PressResult knob = session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y);
    EXPECT_EQ(knob.area, 10);
    EXPECT_TRUE(knob.repeats);
    EXPECT_EQ(standby_com1(), 119000) << "the click itself";
    // What the gauge shows: a repeat runs after the frame before the one it shows in, so the
    // model hears of it a tick before the picture does.
    ticks(kRepeatDelay - 1);
    EXPECT_EQ(text_of(0, 617), "119.00") << "no repeat before the delay";
    ticks(1);
    EXPECT_EQ(text_of(0, 617), "120.00") << "first repeat at the delay";
    ticks(kRepeatEvery - 1);
    EXPECT_EQ(text_of(0, 617), "120.00") << "none between repeats";
    // The first of these ticks completes the period begun above and shows 121.00, the other
    // kRepeatEvery complete the next one and show 122.00.
    ticks(1 + kRepeatEvery);
    EXPECT_EQ(text_of(0, 617), "122.00") << "then one every kRepeatEvery ticks";
    EXPECT_EQ(standby_com1(), 122000);
    // The hold is visible in the state with its area and point, so a page can learn from the state
    // what is pressed.
    std::optional<host::engine::HeldButton> held = session.state(0).gauges[0].held;
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->area, 10);
    EXPECT_EQ(held->x, kCom1WholeUp.x);
    EXPECT_TRUE(held->repeats);
    EXPECT_TRUE(session.mouse().release(0, kCom1WholeUp.x, kCom1WholeUp.y));
    // Thirty further ticks with no hold: the model and the drawn text must both stay where the
    // release found them.
    ticks(30);
    EXPECT_EQ(standby_com1(), 122000) << "released: no more";
    EXPECT_FALSE(session.state(0).gauges[0].held.has_value());
    EXPECT_EQ(text_of(0, 617), "122.00");
}

// Holds two buttons for 40 ticks each and expects one action from each.
TEST_F(PanelSessionTest, HeldButtonsThatDoNotAskForRepeatActOnce) {
    session.mouse().press(0, kComStby1.x, kComStby1.y);
    ticks(40);
    session.mouse().release(0, kComStby1.x, kComStby1.y);
    EXPECT_EQ(session.model().active_khz(Radio::com1), 118000);
    // The frequency alone would not prove a single swap, since three swaps leave the same one
    // active. The count in the log does.
    EXPECT_EQ(logged("com1_swap"), 1);
    session.mouse().press(1, kAdfKnobUp.x, kAdfKnobUp.y);  // the ADF knob does not repeat either
    ticks(40);
    session.mouse().release(1, kAdfKnobUp.x, kAdfKnobUp.y);
    // Tenths, so 3501 stands for 350.1; a repeat would have carried it further.
    EXPECT_EQ(session.model().adf_tenths(), 3501);
}

// Silence is counted in ticks from the owner's last heartbeat. The hold survives kHoldSilence - 1
// quiet ticks and ends on the next one.
TEST_F(PanelSessionTest, AHoldLastsWhileItsPageHeartbeatsAndEndsSoonAfterSilence) {
    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y, "tab-1");
    // Ten steps of half the timeout. Each heartbeat comes before the silence is long enough to end
    // the hold, and one from a page that holds nothing here must do no harm.
    for (int i = 0; i < 10; ++i) {
        ticks(kHoldSilence / 2);
        session.mouse().heartbeat("tab-1");
        session.mouse().heartbeat("someone-else");
    }
    EXPECT_TRUE(session.state(0).gauges[0].held.has_value()) << "held for five heartbeat timeouts";
    int before_silence = standby_com1();
    // The click alone gives 119000, so a higher value can only come from repeats.
    EXPECT_GT(before_silence, 119000) << "it repeated while held";
    ticks(kHoldSilence - 1);
    EXPECT_TRUE(session.state(0).gauges[0].held.has_value()) << "still held just before the timeout";
    ticks(1);
    EXPECT_FALSE(session.state(0).gauges[0].held.has_value());
    int after = standby_com1();
    // With the hold gone the knob must stand still, which shows that the repeats stopped along
    // with the held mark.
    ticks(20);
    EXPECT_EQ(standby_com1(), after);
    EXPECT_EQ(logged("hold released, no word from the page"), 1);
}

// release_owner returns how many holds it ended: 0 for a page that holds nothing, 1 for tab-1. The
// hold of tab-2 on the other gauge must outlive both calls.
TEST_F(PanelSessionTest, APageThatLeavesLetsGoOfItsHoldsOnly) {
    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y, "tab-1");
    session.mouse().press(1, kAdfKnobUp.x, kAdfKnobUp.y, "tab-2");
    EXPECT_EQ(session.mouse().release_owner("tab-3"), 0);
    EXPECT_EQ(session.mouse().release_owner("tab-1"), 1);
    EXPECT_FALSE(session.state(0).gauges[0].held.has_value());
    EXPECT_TRUE(session.state(0).gauges[1].held.has_value());
    EXPECT_EQ(logged("Brevanolis: hold released, the page went away"), 1);
}

// No tick runs in this test, so the allowance has to come from the press clock; otherwise a paused
// panel would never take presses again after the first few. The clock stands still during the
// loop, so clicks 0 to kPressesPerTick - 1 are taken and the last three dropped.
TEST_F(PanelSessionTest, PressesBeyondWhatOneTickShowsAreDroppedNotQueuedEvenWhenPaused) {
    for (int i = 0; i < kPressesPerTick + 3; ++i) {
        PressResult r = click(0, kCom1WholeUp);
        EXPECT_EQ(r.dropped, i >= kPressesPerTick) << "press " << i;
    }
    // Each click taken adds 1000 kHz to the 118000 at the start, so this also shows that dropped
    // clicks never reached the gauge.
    EXPECT_EQ(standby_com1(), 118000 + 1000 * kPressesPerTick);
    EXPECT_FALSE(click(1, kAdfKnobUp).dropped) << "each gauge counts its own";
    // Integer division drops the fraction of a nanosecond. The checks below stand one nanosecond
    // apart on either side of the limit, so the session has to arrive at the same whole number.
    const std::chrono::nanoseconds tick_time(1'000'000'000 / host::serve::kTicksPerSecond);
    presses.advance(tick_time - std::chrono::nanoseconds(1));
    EXPECT_TRUE(click(0, kCom1WholeUp).dropped) << "still within the tick's time of the first press";
    // The press dropped a nanosecond earlier must not have started a new wait: time counts from
    // the first press taken, and this step completes it.
    presses.advance(std::chrono::nanoseconds(1));
    EXPECT_FALSE(click(0, kCom1WholeUp).dropped) << "a tick's time later it takes presses again";
    // One more than before, for the click just taken; the four dropped ones are not made up for
    // later.
    EXPECT_EQ(standby_com1(), 118000 + 1000 * (kPressesPerTick + 1));
}

// One click can send more than one key event: this one sends two that the model does not handle.
// Each gets its own log line under the gauge's name, and the squawk code stays as it was.
TEST_F(PanelSessionTest, KeyEventsReachTheModelAndUnknownOnesAreLogged) {
    click(1, kXpdrOn);
    EXPECT_EQ(logged("TESMORA: unhandled key event 66122"), 1);
    EXPECT_EQ(logged("TESMORA: unhandled key event 66123"), 1);
    EXPECT_EQ(session.model().squawk_bcd(), 0x0000u);
    click(1, kVfr);
    // The code is binary coded decimal, one hex digit for each digit shown, so 0x1200 appears as
    // the text 1200 after the next tick.
    EXPECT_EQ(session.model().squawk_bcd(), 0x1200u);
    ticks(1);
    EXPECT_EQ(text_of(1, 38), "1200");
    // One sound for each of the two clicks; key events that nobody handles do not take the sound
    // away.
    EXPECT_EQ(session.state(0).sounds, 2u);
}

// A control's value is checked when it is set but shown only by the next tick. So the old text 090
// is still there straight after the call, while a value out of range throws at once.
TEST_F(PanelSessionTest, PageControlsReachTheGaugeAtTheNextTick) {
    EXPECT_NO_THROW(session.controls().set(81, 270));
    EXPECT_EQ(text_of(0, 81), "090") << "not before the tick";
    ticks(1);
    EXPECT_EQ(text_of(0, 81), "270");
    EXPECT_EQ(logged("token 81 := "), 1);
    try {
        // One above the upper limit, since 360 itself is within 0 .. 360.
        session.controls().set(81, 361);
        ADD_FAILURE() << "361 taken";
    } catch (const host::InputError& e) {
        EXPECT_NE(std::string(e.what()).find("outside 0 .. 360"), std::string::npos) << e.what();
    }
    EXPECT_EQ(logged("token 81 := "), 1) << "a refused value is not logged";
}

TEST_F(PanelSessionTest, SupplyOffKeepsTheRadioStackDark) {
    // The picture before anything was pressed is the reference; later pictures are compared with
    // it byte for byte as PNG.
    std::vector<uint8_t> dark = session.pictures().frame_png(0);
    session.controls().set_supply(false);
    EXPECT_FALSE(session.state(0).model.supply());
    click(0, kRadioOn);
    // The ticks give the gauge's own update the chance to undo ON, which the click alone would not
    // show.
    ticks(2);
    EXPECT_EQ(session.pictures().frame_png(0), dark) << "ON holds only until the next pre-update without supply";
    session.controls().set_supply(true);
    // ON has to be pressed again after the supply returns, because the earlier press did not last.
    click(0, kRadioOn);
    ticks(2);
    EXPECT_NE(session.pictures().frame_png(0), dark);
    EXPECT_EQ(logged("supply off"), 1);
    EXPECT_EQ(logged("supply on"), 1);
}

// The session's tick count and value 1 of the model have to agree; a tick that moved only one of
// them would fail here.
TEST_F(PanelSessionTest, TickCounterAdvancesOnePerTick) {
    ticks(18);
    EXPECT_EQ(session.state(0).tick, 18u);
    EXPECT_EQ(session.model().values().at(1).number, 18.0);
}

TEST_F(PanelSessionTest, StateKeepsOnlyTheNewestLogEntriesAsked) {
    for (int i = 0; i < 5; ++i) {
        click(0, kRadioOn);
        // Gives each click a fresh allowance; otherwise the later ones could be dropped and leave
        // too few log entries.
        presses.next_tick();
    }
    std::vector<host::serve::LogEntry> all = session.log();
    // Guards the indexing below, which reaches all[2] and all.size() - 3.
    ASSERT_GE(all.size(), 5u);
    std::vector<host::serve::LogEntry> newest = session.state(3).log;
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest.back().seq, all.back().seq);
    EXPECT_EQ(newest.front().seq, all[all.size() - 3].seq);
    // The sequence number given is excluded: after entry 1 comes entry 2, which leaves two fewer
    // than the whole log.
    std::vector<host::serve::LogEntry> after = session.log_after(all[1].seq, 100);
    ASSERT_EQ(after.size(), all.size() - 2);
    EXPECT_EQ(after.front().seq, all[2].seq);
    // A limit cuts from the old end. With five entries, those after all[1] are 2, 3 and 4; a limit
    // of 2 keeps 3 and 4, and all[5 - 2] is entry 3.
    EXPECT_EQ(session.log_after(all[1].seq, 2).front().seq, all[all.size() - 2].seq) << "the newest, if limited";
    EXPECT_TRUE(session.log_after(all.back().seq, 100).empty());
}

// One refused point: the gauge index and pixel to try, and the reason and exact message expected
// from both press and release.
struct Refused {
    int gauge;
    int x, y;
    Refusal::Reason reason;
    const char* message;
};

// Adds parameters to the fixture through WithParamInterface, since TestWithParam would bring in a
// second ::testing::Test base.
class PanelSessionRefusals : public PanelSessionTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(PanelSessionRefusals, PressAndReleaseRefuseWithoutTouchingAGauge) {
    const Refused& c = GetParam();
    for (bool press : {true, false}) {
        try {
            if (press) session.mouse().press(c.gauge, c.x, c.y);
            else session.mouse().release(c.gauge, c.x, c.y);
            // Reached only if the call did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const Refusal& r) {
            EXPECT_EQ(r.reason, c.reason);
            EXPECT_STREQ(r.what(), c.message);
        }
    }
    // A refusal has to come before the gauge is called: no sound counted and no click sound in the
    // log.
    EXPECT_EQ(session.state(0).sounds, 0u);
    EXPECT_EQ(logged("click"), 0);
}

// Limits are the gauge's own pixels, counted from 0, so 418 is the first column outside a width of
// 418. Row 180 is refused on gauge 1, though gauge 0 with its rows 0..365 would have it: the check
// uses the size of the gauge pressed.
INSTANTIATE_TEST_SUITE_P(Table, PanelSessionRefusals, ::testing::Values(
    Refused{2, 1, 1, Refusal::Reason::unknown_gauge, "unknown gauge index 2"},
    Refused{-1, 1, 1, Refusal::Reason::unknown_gauge, "unknown gauge index -1"},
    Refused{0, 418, 1, Refusal::Reason::bad_input, "x 418 is outside 0..417"},
    Refused{0, -1, 1, Refusal::Reason::bad_input, "x -1 is outside 0..417"},
    Refused{1, 1, 180, Refusal::Reason::bad_input, "y 180 is outside 0..179"},
    Refused{0, 1, -1, Refusal::Reason::bad_input, "y -1 is outside 0..365"}));

TEST(PanelSessionFrames, PngIsDrawnOncePerFrameAndUnknownGaugesAreRefused) {
    PanelSession session(both_gauges());
    std::vector<uint8_t> first = session.pictures().frame_png(0);
    ASSERT_GT(first.size(), 8u);
    // The eight bytes of the PNG signature. The length is given so that the comparison covers
    // exactly those bytes.
    EXPECT_EQ(std::string(first.begin(), first.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(session.pictures().frame_png(0), first);
    try {
        // Index 2 is the first past the end. Unlike the mouse's message, this one also gives the
        // number of gauges.
        session.pictures().frame_png(2);
        ADD_FAILURE() << "accepted";
    } catch (const Refusal& r) {
        EXPECT_EQ(r.reason, Refusal::Reason::unknown_gauge);
        EXPECT_STREQ(r.what(), "unknown gauge index 2 (2 gauges)");
    }
}

// While a page watches, the tick draws each changed picture right after the gauge's frame and
// hands it over: the picture the state names, from the first frame after a click.
TEST_F(PanelSessionTest, WhileWatchedTheTickHandsOverThePictureTheStateNames) {
    ticks(2);
    for (const host::serve::SessionPictures::Published& p : session.pictures().published())
        EXPECT_EQ(p.shown, nullptr) << "drawn with no page watching";
    session.pictures().watch(true);
    click(0, kRadioOn);
    // Checks each gauge's published picture against the state in two ways: the same frame number,
    // and the same bytes as frame_png() returns. An ASSERT failing in here leaves only the lambda,
    // not the test.
    auto handed_over_as_named = [&] {
        host::serve::PanelState state = session.state(0);
        std::vector<host::serve::SessionPictures::Published> published = session.pictures().published();
        for (std::size_t i = 0; i < published.size(); ++i) {
            ASSERT_NE(published[i].shown, nullptr) << "gauge " << i;
            EXPECT_EQ(published[i].frame, state.gauges[i].frame) << "gauge " << i;
            EXPECT_EQ(published[i].shown->png(), session.pictures().frame_png(i)) << "gauge " << i;
        }
    };
    for (int i = 0; i < 20; ++i) {
        ticks(1);
        handed_over_as_named();
    }
    click(0, kCom1WholeUp);
    handed_over_as_named();
    // The click's own redraw is already counted in frames, so equality means that the published
    // picture comes from that redraw and not from the tick before it.
    EXPECT_EQ(session.pictures().published()[0].frame, session.state(0).gauges[0].frames) << "not the click's frame";
    ticks(1);
    handed_over_as_named();
    session.pictures().watch(false);
    // Remembers the last frame handed over. The click and tick that follow move the state's frame
    // past it, while the published one has to stay.
    uint64_t handed = session.pictures().published()[0].frame;
    // Two clicks have been made at this clock time already; moving on keeps the third from being
    // dropped, which would leave nothing new to draw.
    presses.next_tick();
    EXPECT_FALSE(click(0, kCom1WholeUp).dropped);
    ticks(1);
    EXPECT_GT(session.state(0).gauges[0].frame, handed) << "the click changed nothing to see";
    EXPECT_EQ(session.pictures().published()[0].frame, handed) << "drawn after the page stopped watching";
}

class ClickShowsAtOnceTest : public ::testing::TestWithParam<testing_support::Backend> {};

// A click shows without waiting for the next tick: the clicked gauge alone is drawn again at
// once with the model as the click left it, paused or not, and its picture handed over.
TEST_P(ClickShowsAtOnceTest, TheClickedGaugeIsDrawnAgainBeforeAnyTick) {
    PanelSession session(gauges({"Brevanolis", "TESMORA"}, GetParam()));
    ManualClock presses;
    session.mouse().set_clock(presses.clock());
    session.pictures().watch(true);
    // This tick, run with watching on, publishes the first pictures; the test reads one through
    // its pointer before it clicks.
    session.clock().tick();
    session.clock().set_paused(true);  // no tick from here on
    const uint64_t tick = session.state(0).tick;
    // The return type is spelled out because the empty braces at the end give the compiler nothing
    // to deduce it from.
    auto com1_standby = [&]() -> GaugeState::Text {
        host::serve::PanelState state = session.state(0);
        for (const GaugeState::Text& t : state.gauges[0].texts)
            if (t.token == 617) return t;
        ADD_FAILURE() << "no COM 1 standby text";
        return {};
    };
    std::vector<uint8_t> dark = session.pictures().published()[0].shown->png();

    session.mouse().press(0, kRadioOn.x, kRadioOn.y);
    session.mouse().release(0, kRadioOn.x, kRadioOn.y);
    std::vector<uint8_t> lit = session.pictures().published()[0].shown->png();
    EXPECT_NE(lit, dark) << "the screen lit by the click itself";
    // Kept as they are now, to compare the frame counters after the next click.
    GaugeState radio = session.state(0).gauges[0], other = session.state(0).gauges[1];

    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y);
    session.mouse().release(0, kCom1WholeUp.x, kCom1WholeUp.y);
    GaugeState::Text standby = com1_standby();
    EXPECT_EQ(standby.text, "119.00") << "the key event's change, drawn at once";
    host::serve::PanelState now = session.state(0);
    // Exactly one frame for a press and its release together: the release adds none.
    EXPECT_EQ(now.gauges[0].frames, radio.frames + 1);
    EXPECT_EQ(now.gauges[1].frames, other.frames) << "only the clicked gauge is drawn again";
    host::serve::SessionPictures::Published shown = session.pictures().published()[0];
    ASSERT_NE(shown.shown, nullptr);
    EXPECT_EQ(shown.frame, now.gauges[0].frame) << "the picture handed over is the one the state names";
    EXPECT_NE(shown.shown->png(), lit);

    presses.next_tick();  // not a dropped press
    // The clock was moved on first because a dropped press draws nothing either, and then the
    // check below would say nothing about a miss.
    session.mouse().press(0, kRadioScreen.x, kRadioScreen.y);  // no area there
    session.mouse().release(0, kRadioScreen.x, kRadioScreen.y);
    EXPECT_EQ(session.state(0).gauges[0].frames, now.gauges[0].frames) << "a miss draws nothing";
    EXPECT_EQ(session.state(0).tick, tick) << "no tick ran";
}

INSTANTIATE_TEST_SUITE_P(Backends, ClickShowsAtOnceTest, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

// A session needs at least one gauge; an empty list is refused by the constructor itself.
TEST(PanelSessionStart, NoGaugesIsAnError) {
    EXPECT_THROW(PanelSession(std::vector<host::serve::LoadedGauge>{}), host::HostError);
}

}  // namespace
}  // namespace serve_tests
