// The radio stack's records, update cycle, readouts and indicators.
#include <cstring>
#include <set>

#include "tests/gauges/radio_stack_fixture.h"
#include "tests/support/chain_records.h"

namespace radio {
namespace {

using host::ElementKind;
using testing_support::all_backends;
using testing_support::BackendName;

// Expected values go through this wherever the gauge rounds. In single(single(v) * 1.9438) the
// inner call rounds the source, the product is then formed in double because the literal is a
// double, and the outer call rounds it again.
float single(double v) { return static_cast<float>(v); }

// Equal as readout values: -0.0 differs from 0.0, and a NaN matches a NaN of the same sign.
::testing::AssertionResult same_value(double got, double want) {
    // The sign bits are compared separately because == calls -0.0 and 0.0 equal, and a NaN is
    // never equal to anything, itself included, so it needs its own branch.
    bool same = std::isnan(want) ? std::isnan(got) && std::signbit(got) == std::signbit(want)
                                 : got == want && std::signbit(got) == std::signbit(want);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", expected " << want;
}

// The empty subclass gives these tests a suite name of their own, which the instantiation at the
// end of the namespace binds to the backends.
class RadioStackDisplay : public RadioStackTest {};

TEST_P(RadioStackDisplay, ExportsOneGaugeThroughLinkage) {
    EXPECT_EQ(gauge->module_id(), 0x13u);
    EXPECT_EQ(gauge->module_version(), 0x0800u);
    EXPECT_EQ(gauge->gauge_name(), "Brevanolis");
    // This is decimal 800, while the module version above is hexadecimal 0x0800, which is 2048.
    // The two are separate numbers and must not be unified.
    EXPECT_EQ(gauge->header_version(), 800u);
    EXPECT_EQ(gauge->default_size_mm(), 100u);
    EXPECT_EQ(gauge->gauge_header_other_words(), (std::vector<uint32_t>{0, 0, 0}));
}

// One expected row of the element chain. Text elements carry no bitmap and use -1. A token of 0
// stands in the rows of the background and the icons, and it is compared only when the element
// reports any source tokens.
struct Declared {
    Element element;
    ElementKind kind;
    int32_t x, y, bitmap;
    uint32_t token;  // first source token (slider: x source)
};

// Draw order, kinds, positions, bitmaps and sources of the whole chain.
constexpr Declared kChain[] = {
    {background, ElementKind::kStaticImage, 0, 0, 0x3000, 0},
    {com1_active_text, ElementKind::kString, 110, 63, -1, 23},
    {com1_standby_text, ElementKind::kString, 95, 101, -1, 617},
    {nav1_active_text, ElementKind::kString, 108, 198, -1, 24},
    {nav1_standby_text, ElementKind::kString, 95, 247, -1, 872},
    {com2_active_text, ElementKind::kString, 300, 63, -1, 870},
    {com2_standby_text, ElementKind::kString, 287, 101, -1, 871},
    {nav2_active_text, ElementKind::kString, 300, 198, -1, 27},
    {nav2_standby_text, ElementKind::kString, 287, 247, -1, 873},
    {com_active_icon, ElementKind::kIcon, 209, 44, 0x2400, 0},
    {nav_active_icon, ElementKind::kIcon, 209, 236, 0x1500, 0},
    {ground_speed_text, ElementKind::kString, 243, 181, -1, 832},
    {heading_text, ElementKind::kString, 228, 116, -1, 81},
    {dme1_text, ElementKind::kString, 132, 220, -1, 31},
    {minutes_text, ElementKind::kString, 243, 202, -1, 374},
    {dme2_text, ElementKind::kString, 324, 220, -1, 35},
    {dme1_label_icon, ElementKind::kIcon, 98, 226, 0x3200, 0},
    {dme2_label_icon, ElementKind::kIcon, 290, 226, 0x3200, 0},
    {dme1_unit_icon, ElementKind::kIcon, 178, 226, 0x2100, 0},
    {dme2_unit_icon, ElementKind::kIcon, 368, 226, 0x2100, 0},
    {on_button_icon, ElementKind::kIcon, 356, 328, 0x2300, 0},
    {cdi1_marker, ElementKind::kSlider, 144, 148, 0x3100, 40},
    {cdi2_marker, ElementKind::kSlider, 335, 148, 0x3100, 50},
    {nav1_bearing_text, ElementKind::kString, 136, 162, -1, 550},
    {nav2_bearing_text, ElementKind::kString, 324, 162, -1, 59},
    {dme1_button_icon, ElementKind::kIcon, 74, 293, 0x3400, 0},
    {knt1_button_icon, ElementKind::kIcon, 142, 293, 0x3500, 0},
    {dme2_button_icon, ElementKind::kIcon, 285, 293, 0x3600, 0},
    {knt2_button_icon, ElementKind::kIcon, 351, 293, 0x3700, 0},
    {atc_button_icon, ElementKind::kIcon, 226, 295, 0x3800, 0},
    {screen_mask_icon, ElementKind::kIcon, 92, 34, 0x1700, 0},
};

// Checks the size of the chain first, then compares each row of kChain with the element found at
// the position given by its enum value. Adding, removing or reordering elements therefore means
// changing both the enum and the table.
TEST_P(RadioStackDisplay, ElementChainInDrawOrder) {
    const auto& elements = gauge->elements();
    // This is an ASSERT because the loop below indexes elements by enum value, and a shorter chain
    // would be read out of range.
    ASSERT_EQ(elements.size(), std::size(kChain));
    testing_support::expect_chain_records(*gauge);
    for (const Declared& d : kChain) {
        SCOPED_TRACE(::testing::Message() << "element " << d.element);
        const host::ElementInfo& e = elements[d.element];
        EXPECT_EQ(e.kind, d.kind);
        EXPECT_EQ(e.x, d.x);
        EXPECT_EQ(e.y, d.y);
        EXPECT_EQ(e.bitmap_id, d.bitmap);
        if (!e.source_tokens.empty()) EXPECT_EQ(e.source_tokens[0], d.token);
        // Starting at 1 skips the token just checked. With an empty list the condition 1 < 0 fails
        // at once, so elements without sources pass.
        for (std::size_t i = 1; i < e.source_tokens.size(); ++i) EXPECT_EQ(e.source_tokens[i], 0u);
    }
}

// Expected box, colour and font weight of one text element. Positions are left to kChain, and the
// font properties shared by all the texts are checked as constants in the test.
struct TextDeclared {
    Element element;
    int32_t width, height;
    uint32_t colour;
    int32_t weight;
};

// The names fit when the bytes are read from the top as blue, green, red: 0x00E80300 has 0xE8 of
// blue, 0x03 of green and no red.
constexpr uint32_t kCyan = 0x00FDF809, kBlue = 0x00E80300, kBearing = 0x00FFFF80;
constexpr TextDeclared kTexts[] = {
    {com1_active_text, 310, 26, kCyan, 600},  {com1_standby_text, 325, 26, kBlue, 600},
    {nav1_active_text, 312, 26, kCyan, 600},  {nav1_standby_text, 325, 26, kBlue, 600},
    {com2_active_text, 120, 26, kCyan, 600},  {com2_standby_text, 133, 26, kBlue, 600},
    {nav2_active_text, 120, 26, kCyan, 600},  {nav2_standby_text, 133, 26, kBlue, 600},
    {ground_speed_text, 177, 26, kCyan, 500}, {heading_text, 192, 26, kCyan, 500},
    {dme1_text, 288, 26, kCyan, 500},         {minutes_text, 177, 26, kCyan, 500},
    {dme2_text, 96, 26, kCyan, 400},          {nav1_bearing_text, 284, 24, kBearing, 300},
    {nav2_bearing_text, 96, 24, kBearing, 300},
};

TEST_P(RadioStackDisplay, TextBoxesFontsAndColours) {
    for (const TextDeclared& t : kTexts) {
        SCOPED_TRACE(::testing::Message() << "element " << t.element);
        const host::ElementInfo& e = gauge->elements()[t.element];
        EXPECT_EQ(e.box_width, t.width);
        EXPECT_EQ(e.x + e.box_width, 420);  // every box runs to x = 420
        EXPECT_EQ(e.box_height, t.height);
        EXPECT_EQ(e.text_colour, t.colour);
        EXPECT_EQ(e.background_colour, 0u);
        EXPECT_EQ(e.highlight_colour, 0u);
        EXPECT_EQ(e.font, "Arial");
        EXPECT_EQ(e.font_weight, t.weight);
        EXPECT_EQ(e.charset, 1u);
        EXPECT_EQ(e.format_flags, 0x4240u);
    }
}

TEST_P(RadioStackDisplay, SlidersAndIconsDeclareTheirScalesAndImageCounts) {
    // The markers move sideways only. The y scale is 0 and the second source token is 0, which
    // agrees with the y_result of 0.0 expected in the course marker test.
    for (Element e : {cdi1_marker, cdi2_marker}) {
        const host::ElementInfo& s = gauge->elements()[e];
        EXPECT_EQ(s.x_scale, 0.358267716535433);
        EXPECT_EQ(s.y_scale, 0.0);
        EXPECT_EQ(s.source_tokens[1], 0u);
    }
    // The counts must cover the results the other tests expect: the lamps return 0 to 3 and so
    // have 4 images, the selector and ATC buttons return 0 to 2 and have 3.
    const std::pair<Element, uint32_t> counts[] = {
        {com_active_icon, 4},  {nav_active_icon, 4},  {dme1_label_icon, 2}, {dme2_label_icon, 2},
        {dme1_unit_icon, 2},   {dme2_unit_icon, 2},   {on_button_icon, 2},  {dme1_button_icon, 3},
        {knt1_button_icon, 3}, {dme2_button_icon, 3}, {knt2_button_icon, 3}, {atc_button_icon, 3},
        {screen_mask_icon, 2}};
    for (auto [e, count] : counts) {
        EXPECT_EQ(gauge->elements()[e].image_count, count) << "element " << e;
        EXPECT_EQ(gauge->elements()[e].switch_type, 3u) << "element " << e;
    }
}

TEST_P(RadioStackDisplay, PreUpdateRefreshesTheHostVariablesInListOrder) {
    // Taking the lookups also clears the record, so this drops whatever loading has left there and
    // the next take reports the work of service(6) alone.
    gauge->take_lookups();
    gauge->service(6);
    // Comparing whole vectors pins the order and the number of lookups, so a variable read twice
    // or in another place fails just as a missing one does.
    EXPECT_EQ(gauge->take_lookups(),
              (std::vector<uint32_t>{com1_select, com2_select, com_both_select, nav1_signal, nav2_signal, dme1_speed, dme1_distance, dme2_speed, dme2_distance, supply, heading}));
    // These are the codes from 0 to 14 without 6, plus the value with all bits set. None of them
    // may look up a variable.
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 0xFFFFFFFFu}) {
        gauge->service(code);
        EXPECT_TRUE(gauge->take_lookups().empty()) << "code " << code;
    }
}

// The visible state: mask, ON, DME1/KNT1 and label, DME2/KNT2 and label, ATC.
std::vector<double> state_images(const std::vector<host::ElementView>& v) {
    return {v[screen_mask_icon].result, v[on_button_icon].result, v[dme1_button_icon].result,
            v[knt1_button_icon].result, v[dme1_label_icon].result, v[dme2_button_icon].result,
            v[knt2_button_icon].result, v[dme2_label_icon].result, v[atc_button_icon].result};
}

TEST_P(RadioStackDisplay, FirstDrawShowsTheGaugeOffInDistanceMode) {
    gauge->install();
    // The 2s are the DME1 and DME2 buttons, which are selected but unpowered. The labels at 0 show
    // distance mode, and mask, ON and ATC are at 0 because the unit is off.
    EXPECT_EQ(state_images(frame()), (std::vector<double>{0, 0, 2, 0, 0, 2, 0, 0, 0}));
}

TEST_P(RadioStackDisplay, OnlyTheFirstPreDrawResetsTheStateWords) {
    // The reset is used up here, before the presses. Without this frame the next one would wipe
    // them and the expected state could never appear.
    frame();  // first pre-draw
    press(kOn);
    press(kKnt1);
    press(kKnt2);
    press(kAtc);
    // Mask open and ON lit, both KNT buttons lit with their DME partners at 0, both labels at 1
    // for speed, and ATC lit.
    const std::vector<double> on_speed_atc{1, 1, 0, 1, 1, 0, 1, 1, 1};
    EXPECT_EQ(state_images(frame()), on_speed_atc);
    // The sweep contains the pre-update, code 6, as well. The state is then read with draw()
    // instead of frame(), so nothing but the swept codes can have changed it.
    for (uint32_t code = 0; code <= 20; ++code) gauge->service(code);
    EXPECT_EQ(state_images(gauge->draw()), on_speed_atc);
}

TEST_P(RadioStackDisplay, StateChangedBeforeTheFirstPreDrawShowsUntilThatPreDrawResetsIt) {
    // No frame runs before these presses, so the reset is still pending when they change the
    // state.
    press(kOn);
    press(kKnt1);
    press(kKnt2);
    press(kAtc);
    // The clicks took effect: a draw without a pre-draw shows them.
    EXPECT_EQ(state_images(gauge->draw()), (std::vector<double>{1, 1, 0, 1, 1, 0, 1, 1, 1}));
    // frame() includes the pre-draw that draw() leaves out. As it is the first one, it puts power,
    // both DME modes and the ATC latch back to their starting values.
    EXPECT_EQ(state_images(frame()), (std::vector<double>{0, 0, 2, 0, 0, 2, 0, 0, 0}));
}

// One supply reading, and whether a unit that was switched on beforehand is still on after it.
struct SupplyCase {
    double supply;
    bool stays_on;
};

TEST_P(RadioStackDisplay, SupplyReadingExactlyZeroForcesPowerOff) {
    // The test is an exact comparison with 0. -0.0 compares equal and switches off, while a NaN
    // compares unequal and does not. 1e-300 must keep the unit on although it would become 0 in
    // single precision, so the reading may not be rounded before the test.
    const SupplyCase cases[] = {{0.0, false}, {-0.0, false}, {kNaN, true},    {1e-300, true},
                                {-1.0, true}, {28.0, true},  {kInf, true},    {-kInf, true}};
    for (const SupplyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "supply " << c.supply);
        // ON is a toggle, so each case needs a fresh gauge that starts off. With a gauge left on
        // by the previous row, the press would switch it off.
        load();
        gauge->set_var(supply, 1.0);
        // This frame takes the one-time reset, which would otherwise undo the press that follows.
        frame();
        press(kOn);
        gauge->set_var(supply, c.supply);
        EXPECT_EQ(image(screen_mask_icon), c.stays_on ? 1.0 : 0.0);
        // The supply never turns power on.
        gauge->set_var(supply, 1.0);
        EXPECT_EQ(image(on_button_icon), c.stays_on ? 1.0 : 0.0);
    }
}

// Power goes on and off by button, then the supply fails and returns, and a third press switches
// on again. KNT1 and ATC, pressed while the unit was still off, must come through all of it, while
// DME2 stays in distance mode.
TEST_P(RadioStackDisplay, PowerCycleKeepsModesAndAtcLatch) {
    frame();
    press(kKnt1);
    press(kAtc);
    press(kOn);
    press(kOn);
    gauge->set_var(supply, 0.0);
    frame();
    // The supply has to be back before the next frame, because a pre-update that still reads 0
    // would switch the unit off again after the press.
    gauge->set_var(supply, 1.0);
    press(kOn);
    EXPECT_EQ(state_images(frame()), (std::vector<double>{1, 1, 0, 1, 1, 1, 0, 0, 1}));
}

// A frequency word as the host supplies it, and the text every one of the eight readouts must make
// of it.
struct FrequencyCase {
    uint32_t word;
    const char* text;
};

TEST_P(RadioStackDisplay, FrequencyTextsSpellTheirOwnBcdWord) {
    // The low four hex digits are written out as decimal numbers after a leading 1, with the point
    // after the second digit. 0x2345 gives 123.45, and in 0x12345 the fifth digit is ignored. A
    // digit above 9 takes two places: 0xFFFFFFFF gives 11515.1515, printed with two decimals as
    // 11515.15, and 0x000F gives 100.015.
    const FrequencyCase cases[] = {
        {0x2345, "123.45"}, {0x0000, "100.00"}, {0x1800, "118.00"}, {0x12345, "123.45"},
        {0x9999, "199.99"}, {0x0A0, "100.10"}, {0xFFFFFFFF, "11515.15"}, {0x0505, "105.05"},
        {0x3695, "136.95"}, {0xFFFF0001, "100.01"},
        // "100.015" and "100.155" read back through single precision fall below the half
        {0x000F, "100.01"}, {0x00F5, "100.15"},
    };
    const std::pair<Element, uint32_t> sources[] = {
        {com1_active_text, 23},  {com1_standby_text, 617}, {nav1_active_text, 24},
        {nav1_standby_text, 872}, {com2_active_text, 870}, {com2_standby_text, 871},
        {nav2_active_text, 27},  {nav2_standby_text, 873}};
    for (const FrequencyCase& c : cases) {
        // With all words at 0 each readout shows 100.00, so in the loop below a readout wired to
        // another's token stands out.
        for (auto [element, token] : sources) gauge->set_bcd(token, 0);
        for (auto [element, token] : sources) {
            SCOPED_TRACE(::testing::Message() << "element " << element << " word " << std::hex << c.word);
            gauge->set_bcd(token, c.word);
            auto views = frame();
            EXPECT_EQ(views[element].text, c.text);
            // The result is the same 13.0 for each of these words, so the frequency itself can be
            // checked only through the text.
            EXPECT_EQ(views[element].result, 13.0);
            for (auto [other, other_token] : sources)
                if (other != element) EXPECT_EQ(views[other].text, "100.00");
            // Back to 0, or the next element's check that the others read 100.00 would fail.
            gauge->set_bcd(token, 0);
        }
    }
}

// One readout, the source value fed to it, and both outputs: the text and the number behind it.
// The two can differ, as 998.6 prints as 999 while the result stays at 998.6.
struct NumberCase {
    Element element;
    uint32_t token;
    double source;
    const char* text;
    double result;
};

// Texts as msvcrt prints them: halves round up, NaNs and infinities are "1.#QNAN",
// "-1.#IND" and "1.#INF" cut to no decimals ("1", with the zero padding before it).
TEST_P(RadioStackDisplay, NumericReadoutsRoundThroughSinglePrecisionAndClamp) {
    // The heading is rounded to single precision and not limited. Ground speed and minutes are
    // also limited to 0 to 999 before printing. A ground speed source of 100 gives 194.38 and
    // prints 194, while 600 gives 1166.28 and is cut to 999.
    const NumberCase cases[] = {
        {heading_text, 81, 359.6, "360", single(359.6)},
        {heading_text, 81, 5.2, "005", single(5.2)},
        {heading_text, 81, -12.0, "-12", -12.0},
        {heading_text, 81, 1234.5, "1235", 1234.5},  // not clamped; the half rounds up
        {heading_text, 81, 90.5, "091", 90.5},
        {heading_text, 81, -0.0, "-00", -0.0},
        {heading_text, 81, kNaN, "001", kNaN},
        {heading_text, 81, -kNaN, "-01", -kNaN},
        {heading_text, 81, kInf, "001", kInf},
        {heading_text, 81, -kInf, "-01", -kInf},
        {heading_text, 81, 1e39, "001", kInf},  // beyond single precision
        {heading_text, 81, 1e30, "1000000015047466200000000000000", single(1e30)},
        {ground_speed_text, 832, 100.0, "194", single(single(100.0) * 1.9438)},
        // 839.5 with the factor in double; 839.49994 with it in single precision
        {ground_speed_text, 832, 431.886, "840", single(single(431.886) * 1.9438)},
        {ground_speed_text, 832, -1.0, "000", 0.0},
        {ground_speed_text, 832, -0.0, "-00", -0.0},  // not below 0: passes the clamp
        {ground_speed_text, 832, 600.0, "999", 999.0},
        {ground_speed_text, 832, kNaN, "001", kNaN},
        {ground_speed_text, 832, kInf, "999", 999.0},
        {minutes_text, 374, 998.6, "999", single(998.6)},
        {minutes_text, 374, 999.5, "999", 999.0},  // above 999: clamped before it could round up
        {minutes_text, 374, 999.7, "999", 999.0},
        {minutes_text, 374, 1000.0, "999", 999.0},
        {minutes_text, 374, -3.0, "000", 0.0},
        {minutes_text, 374, -0.0, "-00", -0.0},
        {minutes_text, 374, -kInf, "000", 0.0},
        {minutes_text, 374, 7.0, "007", 7.0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "element " << c.element << " source " << c.source);
        gauge->set_var(c.token, c.source);
        auto views = frame();
        EXPECT_EQ(views[c.element].text, c.text);
        // EXPECT_EQ would reject the rows that expect a NaN and would accept 0.0 where -0.0 is
        // wanted.
        EXPECT_TRUE(same_value(views[c.element].result, c.result));
    }
}

TEST_P(RadioStackDisplay, SinglePrecisionRoundingIsReal) {
    // 0.1 differs from its single-precision value; a missed rounding shows in the result.
    gauge->set_var(81, 0.1);
    EXPECT_EQ(frame()[heading_text].result, static_cast<double>(0.1f));
    // 0.1f widened to double is about 0.10000000149, so an exact comparison is enough to tell the
    // rounded value from the unrounded one.
    EXPECT_NE(frame()[heading_text].result, 0.1);
    // A product rounded in double only would differ here.
    gauge->set_var(832, 123.456);
    EXPECT_EQ(frame()[ground_speed_text].result, static_cast<double>(single(single(123.456) * 1.9438)));
}

// A NaN is neither below 0 nor above 999, so both limits let it through. Rewriting them as a min
// and max could turn it into 0 or 999 and change the text.
TEST_P(RadioStackDisplay, NanPassesTheRangeAndReachesTheText) {
    gauge->set_var(374, kNaN);
    auto views = frame();
    EXPECT_TRUE(std::isnan(views[minutes_text].result));
    EXPECT_EQ(views[minutes_text].text, "001");  // msvcrt's "1.#QNAN" with no decimals
}

// Each row supplies both sources, so a readout that follows the wrong mode shows the other number:
// with speed 250 and distance 12.4 it is 250 against 012.
struct DmeCase {
    bool speed_mode;
    double speed, distance;
    const char* text;
    double result;
};

TEST_P(RadioStackDisplay, DmeReadoutsFollowTheirModeWord) {
    const DmeCase cases[] = {
        {false, 250.0, 12.4, "012", single(12.4)}, {true, 250.0, 12.4, "250", 250.0},
        {true, 1000.0, 0.0, "999", 999.0},          {false, 0.0, -3.0, "000", 0.0},
        {false, 0.0, 998.6, "999", single(998.6)},  {false, 0.0, 999.5, "999", 999.0},
        {true, 999.7, 0.0, "999", 999.0},           {false, 0.0, -0.0, "-00", -0.0},
        {true, -kNaN, 0.0, "-01", -kNaN},
    };
    // Ties one DME readout to its two sources and to the two buttons that choose between them, so
    // the same rows run on both units.
    struct Dme {
        Element text;
        uint32_t speed, distance, own_token;
        Point distance_button, speed_button;
    };
    const Dme dmes[] = {{dme1_text, dme1_speed, dme1_distance, 31, kDme1, kKnt1},
                        {dme2_text, dme2_speed, dme2_distance, 35, kDme2, kKnt2}};
    for (const Dme& d : dmes) {
        for (const DmeCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "element " << d.text << " speed mode " << c.speed_mode);
            // The first pass needs this frame to take the reset before the press. The gauge is not
            // reloaded between rows, and pressing the button of the mode already chosen must leave
            // that mode as it is.
            frame();
            press(c.speed_mode ? d.speed_button : d.distance_button);
            gauge->set_var(d.speed, c.speed);
            gauge->set_var(d.distance, c.distance);
            auto views = frame();
            EXPECT_EQ(views[d.text].text, c.text);
            EXPECT_TRUE(same_value(views[d.text].result, c.result));
        }
    }
}

TEST_P(RadioStackDisplay, DmeIgnoresItsOwnSourceAndUsesTheLastPreUpdate) {
    gauge->set_var(dme1_distance, 42.0);
    frame();
    // The new value reaches the gauge only with the next pre-update. draw() alone still shows the
    // 42 taken by the frame above, and the frame after it shows 77.
    gauge->set_var(dme1_distance, 77.0);
    EXPECT_EQ(gauge->draw()[dme1_text].text, "042");  // no pre-update yet
    EXPECT_EQ(frame()[dme1_text].text, "077");
}

// One bearing source with heading and signal, and the text, number and visibility they lead to.
// The text and number are expected even in the hidden rows.
struct BearingCase {
    double relative, heading, signal;
    const char* text;
    double result;
    bool hidden;
};

TEST_P(RadioStackDisplay, BearingsAddHeadingAndWrapOnce) {
    // Heading and relative bearing are added, and 360 is taken off once if the sum is above 360.
    // 30 + 350 = 380 gives 20, 10 + 350 stays at 360, and 450 + 350 = 800 gives 440 because there
    // is no second subtraction. Negative sums are not raised, so -20 is shown as it is.
    const BearingCase cases[] = {
        {30, 350, 1, "BRG 020", 20, false},   {10, 350, 1, "BRG 360", 360, false},
        {450, 350, 1, "BRG 440", 440, false}, {-20, 0, 1, "BRG -20", -20, false},
        {30, 350, 0, "BRG 020", 20, true},    {30, 350, -1, "BRG 020", 20, true},
        {30, 350, kNaN, "BRG 020", 20, true}, {0.1, 0, 0.5, "BRG 000", single(0.1), false},
        // The sum is rounded to single precision before the 360 test: 360.000001 is 360.
        {0, 360.000001, 1, "BRG 360", 360, false},
        {0.1, 359.95, 1, "BRG 000", single(single(single(0.1) + 359.95) - 360.0), false},
        {0.5, 90, 1, "BRG 091", 90.5, false},  // the half rounds up
        {kNaN, 0, 1, "BRG 001", kNaN, false},    {0, -kInf, 1, "BRG -01", -kInf, false},
    };
    struct Nav { Element text; uint32_t source, signal; };
    // The second bearing runs while the first signal is still 1 from its last row, so reading the
    // wrong signal would leave the hidden rows visible.
    for (Nav n : {Nav{nav1_bearing_text, 550, nav1_signal}, Nav{nav2_bearing_text, 59, nav2_signal}}) {
        for (const BearingCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "element " << n.text << " relative " << c.relative);
            gauge->set_var(n.source, c.relative);
            gauge->set_var(heading, c.heading);
            gauge->set_var(n.signal, c.signal);
            auto views = frame();
            EXPECT_EQ(views[n.text].text, c.text);
            EXPECT_TRUE(same_value(views[n.text].result, c.result));
            // The bearing text needs a signal above 0. Zero, negative and NaN readings hide it,
            // which is stricter than the rule for the course markers.
            EXPECT_EQ(views[n.text].hidden(), c.hidden);
            EXPECT_EQ(views[n.text].image_flags & ~frame::kHiddenBit, 0x83u);
        }
    }
}

// A signal reading and a deflection, and whether the marker is hidden. The deflection must come
// back unchanged even when it is.
struct CdiCase {
    double signal, deflection;
    bool hidden;
};

TEST_P(RadioStackDisplay, CourseMarkersHideOnlyWithoutSignal) {
    // A marker hides when its signal equals 0, -0.0 included. -1 and NaN are not equal to 0 and
    // leave it visible, although the same readings hide the bearing text.
    const CdiCase cases[] = {{0.0, 127, true}, {-0.0, 5, true}, {-1.0, -127, false},
                             {0.5, 0, false},  {kNaN, 12.5, false}};
    struct Cdi { Element marker; uint32_t source, signal; };
    for (Cdi m : {Cdi{cdi1_marker, 40, nav1_signal}, Cdi{cdi2_marker, 50, nav2_signal}}) {
        for (const CdiCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "element " << m.marker << " signal " << c.signal);
            gauge->set_var(m.signal, c.signal);
            gauge->set_var(m.source, c.deflection);
            auto views = frame();
            EXPECT_EQ(views[m.marker].result, c.deflection);
            EXPECT_EQ(views[m.marker].y_result, 0.0);
            EXPECT_EQ(views[m.marker].hidden(), c.hidden);
            EXPECT_EQ(views[m.marker].image_flags & ~frame::kHiddenBit, 0x83u);
        }
    }
    // Full deflection moves the marker 45.5 pixels.
    const auto& marker = gauge->elements()[cdi1_marker];
    // The scale is 45.5 / 127 written to 15 digits, so the product is not exactly 45.5 and needs
    // the small tolerance.
    EXPECT_NEAR(127 * marker.x_scale, 45.5, 1e-12);
}

// The host keeps bits of its own in the image flags word; showing and hiding an element
// change the hidden bit alone. Each row starts from the opposite state.
TEST_P(RadioStackDisplay, HidingChangesOnlyTheHiddenBit) {
    // The host bits come to 0x00100087. Code that stored a fixed flags word instead of setting or
    // clearing one bit would lose 0x00100000 and fail.
    constexpr uint32_t kHidden = frame::kHiddenBit, kHostBits = 0x83 | 0x00100004;
    struct Row { Element element; uint32_t signal_token; double signal; bool hidden; };
    const Row rows[] = {
        {nav1_bearing_text, nav1_signal, 0.0, true}, {nav1_bearing_text, nav1_signal, 1.0, false},
        {nav2_bearing_text, nav2_signal, -1.0, true}, {nav2_bearing_text, nav2_signal, 2.0, false},
        {cdi1_marker, nav1_signal, 0.0, true},        {cdi1_marker, nav1_signal, -1.0, false},
        {cdi2_marker, nav2_signal, 0.0, true},        {cdi2_marker, nav2_signal, kNaN, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "element " << r.element << " signal " << r.signal);
        gauge->set_image_flags(r.element, kHostBits | (r.hidden ? 0 : kHidden));
        gauge->set_var(r.signal_token, r.signal);
        EXPECT_EQ(frame()[r.element].image_flags, kHostBits | (r.hidden ? kHidden : 0));
    }
}

// The module reads the panel function table's address from ImportTable at every call: after
// the host moves the table (and clears the old one), lookups and key events still arrive.
TEST_P(RadioStackDisplay, PanelFunctionTableIsReadAtEveryCall) {
    frame();
    // The second move catches a module that picks up the new address once and then keeps it. The
    // heading changes from 47 to 48 between passes, so a value left from the first pass fails too.
    for (int move = 0; move < 2; ++move) {
        gauge->move_panel_table();
        gauge->set_var(heading, 47.0 + move);
        gauge->take_lookups();
        gauge->service(6);
        EXPECT_EQ(gauge->take_lookups(),
                  (std::vector<uint32_t>{com1_select, com2_select, com_both_select, nav1_signal, nav2_signal, dme1_speed, dme1_distance, dme2_speed, dme2_distance, supply, heading}));
        EXPECT_EQ(gauge->draw()[nav1_bearing_text].result, 47.0 + move);  // heading_var was refreshed
        // Drops earlier key events, so that the comparison below sees the swap button's single
        // event.
        gauge->take_key_events();
        press({17 + 1, 81 + 1});  // the COM swap button
        EXPECT_EQ(gauge->take_key_events(), (std::vector<host::KeyEvent>{{66372, 0}}));
    }
}

// Inputs and expected image for both lamp tests. The NAV lamp has two signals, so its rows leave
// third at 0 and its test does not feed it.
struct LampCase {
    double first, second, third;
    double image;
};

TEST_P(RadioStackDisplay, ComLampTheLastSelectedRadioWins) {
    // A selector counts only when it is exactly 1: 0.5, 1.0000001 and NaN do not. They are tested
    // in order and a later one overrides, so 1, 1, 0 gives image 2 and 1, 0, 1 gives image 3.
    const LampCase cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 2}, {1, 1, 0, 2},
                              {1, 0, 1, 3}, {0.5, 0, 0, 0}, {kNaN, 1.0000001, 0, 0}, {0, 1, 1, 3}};
    for (const LampCase& c : cases) {
        gauge->set_var(com1_select, c.first);
        gauge->set_var(com2_select, c.second);
        gauge->set_var(com_both_select, c.third);
        EXPECT_EQ(image(com_active_icon), c.image) << c.first << " " << c.second << " " << c.third;
    }
}

TEST_P(RadioStackDisplay, NavLampNeedsPositiveAndExactlyZeroSignals) {
    // Image 1 needs the first signal above 0 and the second exactly 0, image 2 the reverse, and
    // image 3 both above 0. A negative or NaN signal fits none of these, so 1 with -1 gives 0 and
    // not 1.
    const LampCase cases[] = {{1, 0, 0, 1},  {0, 0.2, 0, 2}, {1, 3, 0, 3},  {1, -1, 0, 0},
                              {-1, 0, 0, 0}, {-1, 1, 0, 0},  {kNaN, 1, 0, 0}, {0, 0, 0, 0}};
    for (const LampCase& c : cases) {
        gauge->set_var(nav1_signal, c.first);
        gauge->set_var(nav2_signal, c.second);
        EXPECT_EQ(image(nav_active_icon), c.image) << c.first << " " << c.second;
    }
}

// The mode can be changed while the unit is off. The chosen button then shows image 2 and turns to
// 1 with power, and the one not chosen stays at 0. Labels and units follow the mode alone, powered
// or not.
TEST_P(RadioStackDisplay, SelectorButtonsLightOnlyWhilePowered) {
    frame();
    press(kKnt1);
    auto off = frame();
    EXPECT_EQ(off[dme1_button_icon].result, 0);
    EXPECT_EQ(off[knt1_button_icon].result, 2);
    EXPECT_EQ(off[dme1_label_icon].result, 1);  // SPD
    EXPECT_EQ(off[dme1_unit_icon].result, 1);   // KT
    EXPECT_EQ(off[dme2_unit_icon].result, 0);   // NM
    press(kOn);
    auto on = frame();
    EXPECT_EQ(on[knt1_button_icon].result, 1);
    EXPECT_EQ(on[dme2_button_icon].result, 1);
    EXPECT_EQ(on[knt2_button_icon].result, 0);
    EXPECT_EQ(on[dme1_label_icon].result, 1);
    EXPECT_EQ(on[dme2_label_icon].result, 0);
}

// The latch toggles on each press, with or without power: 2 when set and unpowered, 1 when set and
// powered, 0 when clear.
TEST_P(RadioStackDisplay, AtcButtonImages) {
    frame();
    EXPECT_EQ(image(atc_button_icon), 0);
    press(kAtc);
    EXPECT_EQ(image(atc_button_icon), 2);
    press(kOn);
    EXPECT_EQ(image(atc_button_icon), 1);
    press(kAtc);
    EXPECT_EQ(image(atc_button_icon), 0);
}

TEST_P(RadioStackDisplay, SupplyCutGreysScreenAndUnlightsButtons) {
    frame();
    press(kOn);
    press(kAtc);
    EXPECT_EQ(state_images(frame()), (std::vector<double>{1, 1, 1, 0, 0, 1, 0, 0, 1}));
    gauge->set_var(supply, 0.0);
    // Against the powered state, mask and ON fall to 0, and the selected buttons and ATC go from 1
    // to 2. The selections themselves are kept and only their light is lost.
    EXPECT_EQ(state_images(frame()), (std::vector<double>{0, 0, 2, 0, 0, 2, 0, 0, 2}));
}

// ON is never pressed here, so the mask stays at 0 while the texts below it go on following their
// sources.
TEST_P(RadioStackDisplay, ReadoutsRunWhileOff) {
    frame();
    gauge->set_bcd(23, 0x1850);
    gauge->set_var(81, 90);
    auto views = frame();
    EXPECT_EQ(views[screen_mask_icon].result, 0);
    EXPECT_EQ(views[com1_active_text].text, "118.50");
    EXPECT_EQ(views[heading_text].text, "090");
}

// Runs each test of the suite once for each backend, so an expectation changed for one of them has
// to hold for the others as well.
INSTANTIATE_TEST_SUITE_P(Backends, RadioStackDisplay, ::testing::ValuesIn(all_backends()), BackendName());

}  // namespace
}  // namespace radio
