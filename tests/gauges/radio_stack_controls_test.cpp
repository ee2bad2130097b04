// The radio stack's mouse areas and handlers, reached through the declared mouse list.
#include "tests/gauges/radio_stack_fixture.h"

namespace radio {
namespace {

using testing_support::all_backends;
using testing_support::BackendName;

constexpr uint32_t kClick = frame::kClick, kRepeat = frame::kClickRepeat;

class RadioStackControls : public RadioStackTest {};

// One row of expected geometry, with x and y as the top left corner. An event of 0 makes the
// corner test skip the row, because such a handler changes the gauge's own state and is pressed by
// name in the later tests.
struct Area {
    int32_t x, y, width, height, cursor;
    uint32_t flags;
    uint32_t event;  // 0: a handler with its own action
};

// Mouse list children in order.
constexpr Area kAreas[] = {
    {17, 81, 23, 30, 5, kClick, 66372},   {355, 327, 42, 28, 5, kClick, 0},
    {18, 254, 22, 27, 5, kClick, 66448},  {49, 80, 20, 29, 5, kClick, 66444},
    {51, 254, 19, 28, 5, kClick, 66452},  {92, 296, 47, 25, 5, kClick, 0},
    {156, 298, 44, 22, 5, kClick, 0},     {289, 298, 46, 20, 5, kClick, 0},
    {354, 295, 45, 22, 5, kClick, 0},     {10, 10, 30, 25, 1, kRepeat, 65637},
    {10, 40, 30, 25, 2, kRepeat, 65636},  {45, 10, 30, 25, 1, kRepeat, 65639},
    {45, 40, 30, 25, 2, kRepeat, 65638},  {10, 120, 30, 30, 1, kRepeat, 66437},
    {10, 152, 30, 23, 2, kRepeat, 66436}, {45, 120, 30, 30, 1, kRepeat, 66440},
    {45, 152, 30, 23, 2, kRepeat, 66438}, {10, 180, 30, 30, 1, kRepeat, 65641},
    {10, 215, 30, 25, 2, kRepeat, 65640}, {45, 180, 30, 25, 1, kRepeat, 65643},
    {45, 215, 30, 25, 2, kRepeat, 65642}, {10, 290, 30, 30, 1, kRepeat, 65645},
    {10, 325, 30, 25, 2, kRepeat, 65644}, {45, 290, 30, 30, 1, kRepeat, 65647},
    {45, 325, 30, 25, 2, kRepeat, 65646}, {226, 296, 34, 20, 5, kClick, 0},
};

TEST_P(RadioStackControls, MouseListDeclaresEveryArea) {
    const auto& list = gauge->mouse_list();
    // The list holds one edge entry before the areas and one after them, so area i of the table
    // sits at list index i + 1. The assertion must stop the test on a wrong size, or the indexing
    // below could run past the end.
    ASSERT_EQ(list.size(), std::size(kAreas) + 2);
    for (const host::MouseArea& edge : {list.front(), list.back()}) {
        // A bitwise OR is zero only when all of its operands are zero, so one comparison covers
        // the four fields.
        EXPECT_EQ(edge.x | edge.y | edge.width | edge.height, 0);
        EXPECT_EQ(edge.cursor, -1);
        EXPECT_EQ(edge.flags | edge.help_id | edge.event_id, 0u);
        EXPECT_EQ(edge.handler, 0u);
    }
    EXPECT_EQ(list.front().kind, 1u);
    EXPECT_EQ(list.back().kind, 3u);
    for (std::size_t i = 0; i < std::size(kAreas); ++i) {
        const Area& a = kAreas[i];
        const host::MouseArea& m = list[i + 1];
        SCOPED_TRACE(::testing::Message() << "area " << i + 1);
        EXPECT_EQ(m.kind, 2u);
        EXPECT_EQ((std::vector<int32_t>{m.x, m.y, m.width, m.height, m.cursor}),
                  (std::vector<int32_t>{a.x, a.y, a.width, a.height, a.cursor}));
        EXPECT_EQ(m.flags, a.flags);
        // The declared event stays 0 even for rows that name one. The handler sends the event
        // itself, so the event numbers can only be checked by clicking, as the corner test does.
        EXPECT_EQ(m.help_id | m.event_id, 0u);
        EXPECT_EQ(m.extra, 0u);
        EXPECT_NE(m.handler, 0u);
        EXPECT_LE(m.x + m.width, 418);
        EXPECT_LE(m.y + m.height, 366);
        // Comparing with the earlier areas alone covers each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            const host::MouseArea& o = list[j + 1];
            // The comparisons are strict, so two boxes that merely share an edge count as
            // touching. The first two knob areas pass because 10 + 30 = 40 is less than 45.
            bool apart = m.x + m.width < o.x || o.x + o.width < m.x || m.y + m.height < o.y ||
                         o.y + o.height < m.y;
            EXPECT_TRUE(apart) << "touches area " << j + 1;
        }
    }
}

TEST_P(RadioStackControls, KnobAndStbyAreasSendOneEventAtEveryCorner) {
    frame();
    for (std::size_t i = 0; i < std::size(kAreas); ++i) {
        const Area& a = kAreas[i];
        if (a.event == 0) continue;
        SCOPED_TRACE(::testing::Message() << "area " << i + 1);
        // The right and bottom edges are exclusive. The first area starts at 17, 81 and measures
        // 23 by 30, so its last pixel is 39, 110, and a click at y = 111 must miss.
        const Point corners[] = {{a.x, a.y}, {a.x + a.width - 1, a.y + a.height - 1}};
        for (Point p : corners) {
            EXPECT_EQ(gauge->click(p.x, p.y), static_cast<int>(i + 1));
            EXPECT_EQ(gauge->take_key_events(), (std::vector<host::KeyEvent>{{a.event, 0}}));
        }
        // Outside the box by one pixel reaches nothing.
        EXPECT_EQ(gauge->click(a.x - 1, a.y), -1);
        EXPECT_EQ(gauge->click(a.x, a.y + a.height), -1);
        EXPECT_TRUE(gauge->take_key_events().empty());
        EXPECT_TRUE(gauge->take_sounds().empty());
    }
    // They act while the gauge is off and change no state.
    EXPECT_EQ(image(screen_mask_icon), 0);
}

TEST_P(RadioStackControls, OnlyKnobAreasRepeatWhileHeld) {
    frame();
    for (std::size_t i = 0; i < std::size(kAreas); ++i) {
        const Area& a = kAreas[i];
        // Holding reaches an area only if its flags include the repeat kind, and each hold call
        // sends the event once more, so two calls must give two events.
        int held = gauge->hold(a.x + 1, a.y + 1);
        if (a.flags == kRepeat) {
            EXPECT_EQ(held, static_cast<int>(i + 1));
            gauge->hold(a.x + 1, a.y + 1);
            EXPECT_EQ(gauge->take_key_events(), (std::vector<host::KeyEvent>{{a.event, 0}, {a.event, 0}}));
        } else {
            EXPECT_EQ(held, -1) << "area " << i + 1;
        }
    }
    // Stray events from the click areas before the knobs would already have spoiled the first knob
    // comparison. This check catches one from the last area, which follows all the knobs.
    EXPECT_TRUE(gauge->take_key_events().empty());
}

// The size assertion leaves only this helper on failure, not the calling test, so the caller
// carries on with its remaining checks.
void expect_click_sound(const std::vector<host::SoundRequest>& sounds, std::size_t count) {
    ASSERT_EQ(sounds.size(), count);
    for (const auto& s : sounds) {
        EXPECT_EQ(s.sound, "sound\\click2.wav");
        EXPECT_EQ(s.module, 0u);
        EXPECT_EQ(s.flags, 0x20001u);
    }
}

TEST_P(RadioStackControls, ModeButtonsSetFixedModesAndClick) {
    struct Step { Point button; double dme1_label, dme2_label; };
    // Each mode button appears twice in a row to prove that it sets a mode and does not toggle it:
    // after the second KNT1 press the label is still 1. The steps also show that changing one DME
    // leaves the other label alone.
    const Step steps[] = {{kKnt1, 1, 0}, {kKnt1, 1, 0}, {kKnt2, 1, 1}, {kDme1, 0, 1},
                          {kDme1, 0, 1}, {kDme2, 0, 0}, {kDme2, 0, 0}};
    // The first pre-draw resets the state words, so it has to be over before a press whose effect
    // is checked later.
    frame();
    for (const Step& s : steps) {
        press(s.button);
        expect_click_sound(gauge->take_sounds(), 1);
        EXPECT_TRUE(gauge->take_key_events().empty());
        auto views = frame();
        EXPECT_EQ(views[dme1_label_icon].result, s.dme1_label);
        EXPECT_EQ(views[dme2_label_icon].result, s.dme2_label);
    }
}

TEST_P(RadioStackControls, PowerButtonTogglesAndClicksWithoutEvents) {
    frame();
    // Power starts off, so three presses must read on, off, on. This relies on a supply that is
    // not zero, since a zero reading would force power off at the next pre-update.
    for (double expected : {1.0, 0.0, 1.0}) {
        press(kOn);
        expect_click_sound(gauge->take_sounds(), 1);
        EXPECT_TRUE(gauge->take_key_events().empty());
        EXPECT_EQ(image(on_button_icon), expected);
    }
}

TEST_P(RadioStackControls, PowerClickHoldsOnlyUntilThePreUpdateWhileSupplyIsZero) {
    frame();
    // The new supply value has no effect until a pre-update reads it. The press therefore switches
    // power on, a bare draw still shows mask image 1, and the full frame that follows brings it
    // back to 0.
    gauge->set_var(supply, 0.0);
    press(kOn);
    expect_click_sound(gauge->take_sounds(), 1);
    EXPECT_EQ(gauge->draw()[screen_mask_icon].result, 1);  // no pre-update yet
    EXPECT_EQ(image(screen_mask_icon), 0);
}

TEST_P(RadioStackControls, AtcSendsItsEventOnlyWhilePowered) {
    frame();
    press(kAtc);  // off: latch toggles, click, no event
    EXPECT_TRUE(gauge->take_key_events().empty());
    expect_click_sound(gauge->take_sounds(), 1);
    press(kOn);
    // The power button's own click is discarded here, so that the count of 2 further down covers
    // the two ATC presses alone.
    gauge->take_sounds();
    EXPECT_EQ(image(atc_button_icon), 1);  // latch set while off survives switch-on
    EXPECT_TRUE(gauge->take_key_events().empty());
    press(kAtc);
    press(kAtc);
    // The event goes out on both presses, whichever way the latch moves, and the earlier press
    // made with power off is not sent late.
    EXPECT_EQ(gauge->take_key_events(), (std::vector<host::KeyEvent>{{65564, 0}, {65564, 0}}));
    expect_click_sound(gauge->take_sounds(), 2);
    EXPECT_EQ(image(atc_button_icon), 1);  // two toggles
}

TEST_P(RadioStackControls, ClicksOutsideEveryAreaReachNoHandler) {
    frame();
    // Besides gaps between the areas, the points include places just outside the 418 by 366 limit
    // and negative coordinates.
    const Point misses[] = {kScreen, {0, 0}, {417, 0}, {5, 365}, {300, 340}, {200, 200}, {-1, -1}, {418, 366}};
    for (Point p : misses) EXPECT_EQ(gauge->click(p.x, p.y), -1) << p.x << "," << p.y;
    EXPECT_TRUE(gauge->take_key_events().empty());
    EXPECT_TRUE(gauge->take_sounds().empty());
    auto views = frame();
    for (Element e : {screen_mask_icon, on_button_icon, dme1_label_icon, dme2_label_icon, atc_button_icon})
        EXPECT_EQ(views[e].result, 0) << "element " << e;
}

INSTANTIATE_TEST_SUITE_P(Backends, RadioStackControls, ::testing::ValuesIn(all_backends()), BackendName());

}  // namespace
}  // namespace radio
