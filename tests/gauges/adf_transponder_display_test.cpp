// The unit's readouts and lamps.
#include "tests/gauges/adf_transponder_fixture.h"

namespace adf {
namespace {

using testing_support::all_backends;
using testing_support::BackendName;

// Checks what the unit shows for given host variables and button presses, once per backend. A test
// writes variables or clicks a point, then runs a frame and compares the views, indexed by the
// fixture's Element names. The frame includes the pre-update that fetches the extended digits,
// signal, tick and supply, so these must be set before it; a bare draw refreshes the ADF text's
// own source but not those four. Power and the VFR latch carry over from step to step within a
// test until load() replaces the gauge.
class AdfTransponderDisplay : public AdfTransponderTest {};

struct AdfCase {
    uint64_t extended;  // thousands digit in bits 8-11, tenths in bits 0-3
    uint64_t own;       // hundreds, tens, units in bits 8-11, 4-7, 0-3
    const char* text;
};

// Digits are spelled as thousands, hundreds, tens, units, a point and tenths, then shown with at
// least four places before the point and one after it. A nibble above 9 takes two characters:
// 0x0100 with 0x0B00 spells 1, 11, 0, 0 and reads 11100.0.
TEST_P(AdfTransponderDisplay, AdfFrequencyJoinsDigitsFromTwoVariables) {
    const AdfCase cases[] = {
        {0x0105, 0x0234, "1234.5"},
        {0x0000, 0x0344, "0344.0"},
        {0x0105, 0xF234, "1234.5"},                 // bits 12-15 of the source play no part
        {0xFFFFF1F5, 0xFFFF0234, "1234.5"},         // nor any other bit of the extended word
        {0x7FF80000'00000105, 0x40590000'00000234, "1234.5"},  // nor the high halves
        {0x0000, 0x0000, "0000.0"},
        {0x0909, 0x0999, "9999.9"},
        {0x0001, 0x0007, "0007.1"},
        {0x0A00, 0x0234, "10234.0"},                // a thousands nibble above 9 gains a digit
        {0x010C, 0x0234, "1234.1"},                 // the tenths' second digit falls away
        {0x0100, 0x0B00, "11100.0"},
        // "0000.15" and "0008.15" read back through single precision: 0.150000006 rounds up,
        // 8.14999962 down (in double they would go the other way)
        {0x000F, 0x0000, "0000.2"},
        {0x000F, 0x0008, "0008.1"},
    };
    for (const AdfCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "extended " << c.extended << " own " << c.own);
        set_raw(adf_extended, c.extended);
        set_raw(adf_frequency, c.own);
        auto views = frame();
        EXPECT_EQ(views[adf_frequency_text].text, c.text);
        EXPECT_EQ(views[adf_frequency_text].result, 13.0);
    }
}

// The bare draw mixes old and new: 1 and 5 still come from 0x0105, while 567 comes from the new
// 0x0567. The full frame then fetches 0x0807 as well.
TEST_P(AdfTransponderDisplay, AdfExtendedDigitsComeFromTheLastPreUpdate) {
    gauge->set_bcd(adf_frequency, 0x0234);
    gauge->set_bcd(adf_extended, 0x0105);
    frame();
    gauge->set_bcd(adf_extended, 0x0807);
    gauge->set_bcd(adf_frequency, 0x0567);
    EXPECT_EQ(gauge->draw()[adf_frequency_text].text, "1567.5");  // own source refreshed, extended not
    EXPECT_EQ(frame()[adf_frequency_text].text, "8567.7");
}

struct CodeCase {
    uint64_t word;
    const char* text;
};

// The code is the low 16 bits, one digit per nibble, padded to four places so that leading zeros
// survive.
TEST_P(AdfTransponderDisplay, TransponderCodeKeepsEveryDigit) {
    const CodeCase cases[] = {
        {0x1200, "1200"},  {0x0000, "0000"}, {0x0007, "0007"},   {0x7700, "7700"},
        {0x0070, "0070"},  {0x9999, "9999"}, {0xABCD1200, "1200"}, {0xFFFFFFFF'00004321, "4321"},
        {0x1A00, "11000"},  // digits 1, 10, 0, 0
        {0x000F, "0015"},   // spelled 00015, read back as 15
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "word " << c.word);
        set_raw(xpdr_code, c.word);
        auto views = frame();
        EXPECT_EQ(views[xpdr_code_text].text, c.text);
        EXPECT_EQ(views[xpdr_code_text].result, 13.0);
    }
}

struct CapacityCase {
    uint32_t word;  // for all three BCD variables
    std::string adf, code;  // the full texts
};

TEST_P(AdfTransponderDisplay, TextsAreCutToTheHostBufferAndTerminated) {
    // All ones spell 15151515.15, but single precision steps by 1 at that size, so the fraction is
    // lost and the text ends in .0.
    const CapacityCase cases[] = {
        {0xFFFFFFFF, "15151515.0", "15151515"},
        {0x00000555, "5555.5", "0555"},
    };
    for (const CapacityCase& c : cases) {
        for (uint32_t capacity : {1u, 2u, 5u, 8u, 64u}) {
            SCOPED_TRACE(::testing::Message() << std::hex << "word " << c.word << std::dec
                                              << " capacity " << capacity);
            // Capacity is fixed when the gauge is loaded, so each one needs a new gauge, and the
            // variables have to be set again after it.
            load({.text_capacity = capacity});
            for (uint32_t token : {adf_extended, adf_frequency, xpdr_code}) gauge->set_bcd(token, c.word);
            // Declared outside the macro, whose statement has a scope of its own.
            std::vector<host::ElementView> views;
            ASSERT_NO_THROW(views = frame());  // the host throws on an overrun or no terminator
            // The terminator takes one place: capacity 1 leaves an empty text, capacity 5 leaves
            // 5555 of 5555.5.
            EXPECT_EQ(views[adf_frequency_text].text, c.adf.substr(0, capacity - 1));
            EXPECT_EQ(views[xpdr_code_text].text, c.code.substr(0, capacity - 1));
            EXPECT_EQ(views[adf_frequency_text].result, 13.0);
            EXPECT_EQ(views[xpdr_code_text].result, 13.0);
        }
    }
}

// The lamp follows a plain comparison with zero: both signed zeros leave it dark, while NaN and
// the smallest denormal light it. The closing 0.0 row shows that it goes out again after being
// lit.
TEST_P(AdfTransponderDisplay, ActLampIsLitForAnythingButZero) {
    const std::pair<double, double> cases[] = {{0.0, 0}, {-0.0, 0}, {kNaN, 1}, {5e-324, 1},
                                               {-1.0, 1}, {1.0, 1},  {kInf, 1}, {0.0, 0}};
    for (auto [signal, lamp] : cases) {
        gauge->set_var(adf_signal, signal);
        EXPECT_EQ(image(adf_active_icon), lamp) << "signal " << signal;
    }
    // The same with the unit on.
    switch_on_at(0);
    gauge->set_var(adf_signal, 0.25);
    EXPECT_EQ(image(adf_active_icon), 1);
    gauge->set_var(adf_signal, -0.0);
    EXPECT_EQ(image(adf_active_icon), 0);
}

struct LampStep {
    Point button;
    // The VFR image is 0 with the latch clear, 1 with it set and the unit on, 2 with it set and
    // the unit off.
    double vfr, on;  // images after the press
};

TEST_P(AdfTransponderDisplay, VfrAndOnButtonImagesFollowLatchAndPower) {
    // Rows build on each other, so inserting or moving one changes what later rows must expect. ON
    // clears the latch whether it switches on or off, and a digit button clears it even with the
    // unit off; S2 and the knob leave it alone.
    const LampStep steps[] = {
        {kVfr, 2, 0},    {kVfr, 0, 0},  {kVfr, 2, 0},    {kOn, 0, 1},   {kVfr, 1, 1},
        {kVfr, 0, 1},    {kVfr, 1, 1},  {kOn, 0, 0},     {kVfr, 2, 0},  {kDigit3, 0, 0},
        {kVfr, 2, 0},    {kOn, 0, 1},   {kVfr, 1, 1},    {kS2, 1, 1},   {kKnobDown, 1, 1},
        {kDigit1, 0, 1}, {kVfr, 1, 1},  {kKnobUp, 1, 1}, {kDigit4, 0, 1},
    };
    ASSERT_EQ(image(vfr_button_icon), 0);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(::testing::Message() << "step " << i);
        press(steps[i].button);
        auto views = frame();
        EXPECT_EQ(views[vfr_button_icon].result, steps[i].vfr);
        EXPECT_EQ(views[on_button_icon].result, steps[i].on);
    }
}

TEST_P(AdfTransponderDisplay, ReadoutsRunUnderTheClosedScreenAndNothingIsEverHidden) {
    gauge->set_bcd(xpdr_code, 0x7000);
    gauge->set_bcd(adf_frequency, 0x0350);
    gauge->set_bcd(adf_extended, 0x0002);
    auto off = frame();
    EXPECT_EQ(off[selftest_screen_icon].result, 0);
    EXPECT_EQ(off[xpdr_code_text].text, "7000");
    EXPECT_EQ(off[adf_frequency_text].text, "0350.2");
    switch_on_at(0);
    // With the start at 0, these ticks fall in a running self-test, at the opening of the screen,
    // and past the 40-tick window with the screen held open.
    for (double t : {10.0, 36.0, 50.0}) {
        gauge->set_var(tick, t);
        for (const host::ElementView& v : frame()) EXPECT_EQ(v.image_flags, 0x83u) << "tick " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AdfTransponderDisplay, ::testing::ValuesIn(all_backends()), BackendName());

}  // namespace
}  // namespace adf
