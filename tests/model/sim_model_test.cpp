// The simulator model behind `gaugehost serve`: start values, knob steps and wraps, swaps,
// the transponder and ADF events, page controls, and unknown events left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "host/base/input_error.h"
#include "host/model/sim_model.h"

namespace host::model {
namespace {

// The one line a refused value is thrown with; nullopt when it was taken.
template <class F>
std::optional<std::string> refusal(F take) {
    // Only InputError counts as a refusal. Any other exception passes through and fails the test,
    // so a crash of another kind is not taken for a refused value.
    try {
        take();
    } catch (const InputError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Reads a variable that must be a BCD word. The check does not end the test; a missing value
// returns all ones, which is no BCD word and so fails the caller's comparison too.
uint32_t bcd(const SimModel& m, uint32_t token) {
    auto v = m.value(token);
    EXPECT_TRUE(v.has_value() && v->bcd) << "token " << token;
    return v ? v->word : 0xFFFFFFFF;
}

// The counterpart for plain numbers. A missing value returns NaN, which equals nothing, so the
// caller's comparison fails as well.
double number(const SimModel& m, uint32_t token) {
    auto v = m.value(token);
    EXPECT_TRUE(v.has_value() && !v->bcd) << "token " << token;
    return v ? v->number : std::numeric_limits<double>::quiet_NaN();
}

// Sends the same event several times and requires the model to know it each time, so a wrong id
// shows up here and not as an unchanged value later.
void send(SimModel& m, uint32_t event, int times = 1, uint32_t value = 0) {
    for (int i = 0; i < times; ++i) EXPECT_TRUE(m.apply(event, value).handled) << "event " << event;
}

// A frequency word holds four BCD digits and leaves out the leading 1 of the hundreds: 122.80 MHz
// reads 0x2280 and 108.00 MHz reads 0x0800.
TEST(SimModel, StartValuesAsPublished) {
    SimModel m;
    EXPECT_EQ(bcd(m, 23), 0x2280u);   // COM1 active 122.80
    EXPECT_EQ(bcd(m, 617), 0x1800u);  // COM1 standby 118.00
    EXPECT_EQ(bcd(m, 870), 0x2150u);
    EXPECT_EQ(bcd(m, 871), 0x2670u);
    EXPECT_EQ(bcd(m, 24), 0x1030u);
    EXPECT_EQ(bcd(m, 872), 0x1390u);
    EXPECT_EQ(bcd(m, 27), 0x1410u);
    EXPECT_EQ(bcd(m, 873), 0x0800u);
    EXPECT_EQ(bcd(m, 38), 0x7000u);
    EXPECT_EQ(bcd(m, 16), 0x350u);
    EXPECT_EQ(bcd(m, 18), 0x000u);
    EXPECT_EQ(number(m, 874), 1.0);  // COM1 selected
    EXPECT_EQ(number(m, 875), 0.0);
    EXPECT_EQ(number(m, 876), 0.0);
    EXPECT_EQ(number(m, sim::var::supply), 1.0);
    EXPECT_EQ(number(m, 1), 0.0);
    EXPECT_FALSE(m.value(65637).has_value());  // an event id is no variable
}

// One knob event from the start value, `times` in a row.
struct KnobCase {
    // Each case runs on a fresh model. The result is given twice because the word loses the last
    // digit: 118025 kHz is held whole but reads 0x1802.
    uint32_t event;
    int times;
    Radio radio;
    int standby_khz;      // expected
    uint32_t standby_bcd; // as the gauge reads it
};

// Empty on purpose: the class only binds the parameter type to the tests and the table that use
// its name.
class KnobSteps : public ::testing::TestWithParam<KnobCase> {};

TEST_P(KnobSteps, StepStandbyAndWrap) {
    const KnobCase& c = GetParam();
    SimModel m;
    // Taken before the events so that the last check can show the active frequency did not move.
    int active_before = m.active_khz(c.radio);
    send(m, c.event, c.times);
    EXPECT_EQ(m.standby_khz(c.radio), c.standby_khz);
    EXPECT_EQ(bcd(m, standby_token(c.radio)), c.standby_bcd);
    EXPECT_EQ(m.active_khz(c.radio), active_before) << "knobs tune the standby frequency only";
}

// MHz and fraction wrap separately. COM has 19 whole values, 118 to 136, so 19 steps come back to
// the start. From 126, eight steps down reach 118 and the ninth gives 136. The fraction .700 is 28
// steps of 25 kHz, so 28 steps down reach .000 and the 29th gives .975 with the MHz kept.
INSTANTIATE_TEST_SUITE_P(Table, KnobSteps, ::testing::Values(
    // COM1 starts at 118.000 standby: whole MHz on the left half
    KnobCase{65637, 1, Radio::com1, 119000, 0x1900},
    KnobCase{65637, 18, Radio::com1, 136000, 0x3600},
    KnobCase{65637, 19, Radio::com1, 118000, 0x1800},   // 136 wraps to 118
    KnobCase{65636, 1, Radio::com1, 136000, 0x3600},    // 118 wraps down to 136
    // the fraction on the right half: 25 kHz, shown cut to two decimals
    KnobCase{65639, 1, Radio::com1, 118025, 0x1802},
    KnobCase{65639, 2, Radio::com1, 118050, 0x1805},
    KnobCase{65639, 3, Radio::com1, 118075, 0x1807},
    KnobCase{65639, 4, Radio::com1, 118100, 0x1810},
    KnobCase{65639, 40, Radio::com1, 118000, 0x1800},   // .975 wraps to .000, MHz kept
    KnobCase{65638, 1, Radio::com1, 118975, 0x1897},    // .000 wraps down to .975
    // COM2 starts at 126.700; its right half is 66440 up, 66438 down
    KnobCase{66437, 1, Radio::com2, 127700, 0x2770},
    KnobCase{66436, 9, Radio::com2, 136700, 0x3670},    // 126 - 9 wraps past 118
    KnobCase{66440, 1, Radio::com2, 126725, 0x2672},
    KnobCase{66438, 29, Radio::com2, 126975, 0x2697},
    // NAV1 starts at 113.900: 50 kHz fraction, band 108-117
    KnobCase{65641, 1, Radio::nav1, 114900, 0x1490},
    KnobCase{65641, 5, Radio::nav1, 108900, 0x0890},    // 117 wraps to 108
    KnobCase{65643, 1, Radio::nav1, 113950, 0x1395},
    KnobCase{65643, 2, Radio::nav1, 113000, 0x1300},    // .950 wraps to .000
    KnobCase{65642, 1, Radio::nav1, 113850, 0x1385},
    KnobCase{65640, 6, Radio::nav1, 117900, 0x1790},
    // NAV2 starts at 108.000
    KnobCase{65645, 1, Radio::nav2, 109000, 0x0900},
    KnobCase{65644, 1, Radio::nav2, 117000, 0x1700},
    KnobCase{65647, 1, Radio::nav2, 108050, 0x0805},
    KnobCase{65646, 1, Radio::nav2, 108950, 0x0895}));

// The eight frequencies at the start: each radio's active, then its standby.
struct Tuned {
    // One frequency in both forms: the kHz the model works with and the word a gauge reads under
    // this token.
    uint32_t token;
    int khz;
    uint32_t bcd;
};
// The order is part of the meaning: each active entry is followed directly by the standby of the
// same radio, and the swap test relies on that.
constexpr Tuned kStartFrequencies[] = {
    {23, 122800, 0x2280},  {617, 118000, 0x1800}, {870, 121500, 0x2150}, {871, 126700, 0x2670},
    {24, 110300, 0x1030},  {872, 113900, 0x1390}, {27, 114100, 0x1410},  {873, 108000, 0x0800},
};

// The index has to be that of an active entry, so 0, 2, 4 or 6; the entry after it is read as the
// standby.
struct SwapCase {
    uint32_t event;
    Radio radio;
    std::size_t active;  // its active frequency in kStartFrequencies; the standby follows
};

class Swaps : public ::testing::TestWithParam<SwapCase> {};

TEST_P(Swaps, StandbyTradesPlacesWithActiveAndOnlyThatRadio) {
    const SwapCase& c = GetParam();
    const Tuned& active = kStartFrequencies[c.active];
    const Tuned& standby = kStartFrequencies[c.active + 1];
    SimModel m;
    send(m, c.event);
    EXPECT_EQ(m.active_khz(c.radio), standby.khz);
    EXPECT_EQ(m.standby_khz(c.radio), active.khz);
    EXPECT_EQ(bcd(m, active.token), standby.bcd);
    EXPECT_EQ(bcd(m, standby.token), active.bcd);
    for (const Tuned& other : kStartFrequencies) {
        // Entries are told apart by address, not by value, so exactly the two entries of the
        // swapped radio are left out.
        if (&other == &active || &other == &standby) continue;
        EXPECT_EQ(bcd(m, other.token), other.bcd) << other.token;
    }
    // A second swap must bring back the start exactly, which shows that neither frequency is lost
    // or rounded on the way.
    send(m, c.event);
    EXPECT_EQ(m.active_khz(c.radio), active.khz);
    EXPECT_EQ(m.standby_khz(c.radio), standby.khz);
    EXPECT_EQ(bcd(m, active.token), active.bcd);
    EXPECT_EQ(bcd(m, standby.token), standby.bcd);
}

INSTANTIATE_TEST_SUITE_P(Table, Swaps,
                         ::testing::Values(SwapCase{66372, Radio::com1, 0}, SwapCase{66444, Radio::com2, 2},
                                           SwapCase{66448, Radio::nav1, 4}, SwapCase{66452, Radio::nav2, 6}));

// The word for 118.025 reads 0x1802. A swap that went through the words would bring back 118020,
// so the kHz value itself has to change places.
TEST(SimModel, SwapKeepsTheFiveKilohertzDigitOfATunedFrequency) {
    SimModel m;
    send(m, 65639);  // standby 118.025
    send(m, 66372);
    EXPECT_EQ(m.active_khz(Radio::com1), 118025);
    EXPECT_EQ(bcd(m, 23), 0x1802u);
    send(m, 65639);  // the new standby, 122.800, steps on
    EXPECT_EQ(m.standby_khz(Radio::com1), 122825);
}

// Transponder and ADF events from the start (code 7000, ADF 350.0 kHz).
struct CodeCase {
    // The events are applied in this order to one model. In the table only 65715 comes with a
    // value other than 0; the stepping events need none.
    std::vector<std::pair<uint32_t, uint32_t>> events;  // id, value
    uint32_t squawk;
    // The ADF frequency is split over two words. The first holds hundreds, tens and units of kHz;
    // the second holds the thousands in its third digit and the tenths in its last. So 1750.0 kHz
    // reads 0x750 and 0x100.
    uint32_t adf16, adf18;
};

class CodeAndAdf : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeAndAdf, Steps) {
    const CodeCase& c = GetParam();
    SimModel m;
    for (auto [id, value] : c.events) send(m, id, 1, value);
    EXPECT_EQ(bcd(m, 38), c.squawk);
    EXPECT_EQ(bcd(m, 16), c.adf16);
    EXPECT_EQ(bcd(m, 18), c.adf18);
}

// Each digit wraps by itself: ten steps of the tens bring 350 back to 350 and leave the hundreds
// alone. The hundreds count on into the thousands: 14 steps from 350 give 1750, and the next would
// be 1850, above the band, so it becomes 150. The code digits run from 0 to 7 only.
INSTANTIATE_TEST_SUITE_P(Table, CodeAndAdf, ::testing::Values(
    CodeCase{{{65715, 0}}, 0x0000, 0x350, 0x000},
    CodeCase{{{65715, 0x4567}}, 0x4567, 0x350, 0x000},
    CodeCase{{{65651, 0}}, 0x0000, 0x350, 0x000},                        // 7 wraps to 0
    CodeCase{{{65652, 0}}, 0x7100, 0x350, 0x000},
    CodeCase{{{65653, 0}}, 0x7010, 0x350, 0x000},
    CodeCase{{{65654, 0}}, 0x7001, 0x350, 0x000},
    CodeCase{{{65715, 0x0007}, {65654, 0}}, 0x0000, 0x350, 0x000},      // units 7 wraps to 0
    CodeCase{{{65715, 0}, {65651, 0}, {65652, 0}, {65652, 0}}, 0x1200, 0x350, 0x000},  // the VFR sequence
    CodeCase{{{65648, 0}}, 0x7000, 0x450, 0x000},                        // S1: +100 kHz
    CodeCase{{{65649, 0}}, 0x7000, 0x360, 0x000},                        // S2: tens
    CodeCase{{{65650, 0}}, 0x7000, 0x351, 0x000},                        // S3: units
    CodeCase{{{66462, 0}}, 0x7000, 0x350, 0x001},                        // knob up: tenths
    CodeCase{{{66461, 0}}, 0x7000, 0x350, 0x009},                        // knob down: 0 wraps to 9
    CodeCase{std::vector<std::pair<uint32_t, uint32_t>>(14, {65648, 0}), 0x7000, 0x750, 0x100},  // 1750.0 kHz
    CodeCase{std::vector<std::pair<uint32_t, uint32_t>>(15, {65648, 0}), 0x7000, 0x150, 0x000},  // 1750 wraps to 150
    CodeCase{std::vector<std::pair<uint32_t, uint32_t>>(10, {65649, 0}), 0x7000, 0x350, 0x000},  // tens wrap, no carry
    CodeCase{std::vector<std::pair<uint32_t, uint32_t>>(7, {65650, 0}), 0x7000, 0x357, 0x000}));

TEST(SimModel, CodeSetRefusesAValueThatIsNoTransponderCode) {
    // One digit 8, one digit 9, and one value with five digits. The value is read digit by digit
    // as BCD, so 0x1238 fails because of its last digit.
    for (uint32_t value : {0x1238u, 0x9000u, 0x10000u}) {
        SimModel m;
        EventOutcome o = m.apply(65715, value);
        EXPECT_FALSE(o.handled) << std::hex << value;
        EXPECT_NE(o.text.find("unhandled key event 65715"), std::string::npos) << o.text;
        // A refused code leaves the old one in place; no digit of the new value is taken over.
        EXPECT_EQ(bcd(m, 38), 0x7000u);
    }
}

TEST(SimModel, UnknownEventsAreLoggedAndChangeNothing) {
    // Besides ordinary ids the list holds 0 and the largest 32-bit id, the two ends of the range.
    for (uint32_t id : {65564u, 66122u, 66123u, 66439u, 0u, 0xFFFFFFFFu}) {
        SimModel m;
        // All values are kept, not only one, so a side effect on an unrelated variable would show.
        auto before = m.values();
        EventOutcome o = m.apply(id, 0);
        EXPECT_FALSE(o.handled);
        EXPECT_EQ(o.text, "unhandled key event " + std::to_string(id));
        EXPECT_EQ(m.values(), before) << id;
    }
}

TEST(SimModel, KnownEventsSayWhatChanged) {
    SimModel m;
    EventOutcome o = m.apply(65637, 0);
    EXPECT_TRUE(o.handled);
    // The whole line is compared: row name, event id, radio, then old and new frequency with three
    // decimals. A change of wording has to be made here too.
    EXPECT_EQ(o.text, "com1_whole_inc (65637): COM1 standby 118.000 MHz -> 119.000 MHz");
}

TEST(SimModel, TickCountsAndSupplySwitches) {
    SimModel m;
    for (int i = 0; i < 18; ++i) m.tick();
    // The clock is readable in two ways, as variable 1 for the gauges and as ticks(), and both
    // have to agree.
    EXPECT_EQ(number(m, 1), 18.0);
    EXPECT_EQ(m.ticks(), 18u);
    m.set_supply(false);
    EXPECT_EQ(number(m, sim::var::supply), 0.0);
    EXPECT_FALSE(m.supply());
    m.set_supply(true);
    EXPECT_EQ(number(m, sim::var::supply), 1.0);
    EXPECT_TRUE(m.supply());
}

struct SetCase {
    uint32_t token;
    double value;
    bool accepted;
};

class PageSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(PageSet, AcceptsOnlyPageTokensWithinTheirRange) {
    const SetCase& c = GetParam();
    SimModel m;
    // May be empty, as for the unknown token 12345. Two empty optionals compare equal, so the
    // check after a refusal holds for that case too.
    auto before = m.value(c.token);
    auto refused = refusal([&] { m.set(c.token, c.value); });
    EXPECT_EQ(!refused.has_value(), c.accepted) << (refused ? *refused : "accepted");
    if (c.accepted) {
        // Reading it back through number() also checks that a value set from the page is a plain
        // number and not a BCD word.
        EXPECT_EQ(number(m, c.token), c.value);
    } else {
        EXPECT_EQ(m.value(c.token), before);
        // A refusal is reported as one line, so the message must not contain a line break.
        EXPECT_EQ(refused->find('\n'), std::string::npos);
    }
}

// Every ordering comparison with NaN is false, so a check written as "below lo or above hi" would
// let it through. Both tables below include it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The ends of a range belong to it: 360 is taken for token 81 and 360.5 is not. Negative zero
// passes as a flag because it compares equal to 0. The last rows name variables that exist but are
// not for the page to set, and one token that does not exist.
INSTANTIATE_TEST_SUITE_P(Table, PageSet, ::testing::Values(
    SetCase{81, 270, true}, SetCase{81, 360, true}, SetCase{81, 360.5, false}, SetCase{81, -1, false},
    SetCase{81, kNaN, false}, SetCase{81, kInf, false},
    SetCase{49, 0, true}, SetCase{58, 1, true}, SetCase{20, 2, false},
    SetCase{874, 0.35, false}, SetCase{20, 0.5, false}, SetCase{876, -0.0, true},  // flags are 0 or 1
    SetCase{832, 100, true}, SetCase{31, 998.6, true}, SetCase{32, 1000, false}, SetCase{35, 0, true},
    SetCase{36, 999, true}, SetCase{40, -127, true}, SetCase{50, 127.5, false}, SetCase{550, 30, true},
    SetCase{59, 300, true}, SetCase{874, 0, true}, SetCase{875, 1, true}, SetCase{876, 1, true},
    SetCase{23, 0x1800, false},   // frequencies change only through key events
    SetCase{38, 0x1200, false}, SetCase{1, 5, false}, SetCase{sim::var::supply, 0, false}, SetCase{12345, 1, false}));

// The last digit is cut and never rounded: 136975 gives 13697 tens of kHz, and without the leading
// 1 that is 0x3697.
TEST(SimModel, FrequencyWordsCutToTenKilohertz) {
    EXPECT_EQ(frequency_bcd(118000), 0x1800u);
    EXPECT_EQ(frequency_bcd(118025), 0x1802u);
    EXPECT_EQ(frequency_bcd(136975), 0x3697u);
    EXPECT_EQ(frequency_bcd(108050), 0x0805u);
    EXPECT_EQ(frequency_bcd(117950), 0x1795u);
}

TEST(SimModel, TableRowsAreConsistent) {
    // The key is trigger and id together, so the same number may occur once as a variable and once
    // as an event without counting as a duplicate.
    std::set<std::pair<int, uint32_t>> seen;
    for (const ModelRow& row : model_table()) {
        EXPECT_TRUE(seen.insert({static_cast<int>(row.trigger), row.id}).second) << "duplicate row " << row.id;
        // The start value of a page row must itself lie in the range that the page may set.
        if (row.trigger == Trigger::page) {
            EXPECT_LE(row.lo, row.initial) << row.name;
            EXPECT_LE(row.initial, row.hi) << row.name;
        }
        // These operations act on the frequency of a radio, so a row without one would have
        // nothing to change.
        if (row.op == Op::whole_step || row.op == Op::fraction_step || row.op == Op::swap) {
            EXPECT_NE(row.radio, Radio::none) << row.name;
        }
        // Start frequencies must be reachable channels: inside the band and on its step. For
        // example 113900 is a multiple of NAV's 50 kHz.
        if (row.radio != Radio::none && row.trigger == Trigger::fixed) {
            Band b = band_of(row.radio);
            int khz = static_cast<int>(row.initial);
            EXPECT_TRUE(khz >= b.lo_khz && khz <= b.hi_khz && khz % b.step_khz == 0) << row.name;
        }
    }
}

TEST(SimModel, MarkdownTableHasOneLinePerRow) {
    std::istringstream md(model_table_markdown());
    std::vector<std::string> lines;
    for (std::string line; std::getline(md, line);) lines.push_back(line);
    // Ends the test on a wrong count, since the lines are indexed below; the first two are header
    // and rule, so lines[2] is the first row.
    ASSERT_EQ(lines.size(), model_table().size() + 3);  // header, rule, rows, unknown events
    EXPECT_NE(lines[2].find("| clock | 1 | tick |"), std::string::npos) << lines[2];
    EXPECT_NE(lines.back().find("unhandled key event N"), std::string::npos);
}

// Returns a reference to the model's own row, as store() and stored() take it. An unknown name
// throws, so a misspelt case fails instead of passing as a refused value.
const ModelRow& stored_row(const std::string& name) {
    for (const ModelRow* row : stored_rows())
        if (name == row->name) return *row;
    throw std::invalid_argument("no stored row " + name);
}

// The value is in the row's own unit: kHz for radios, kHz with one decimal for the ADF, and
// decimal digits for the code, so 1200 here and not 0x1200.
struct StoreCase {
    const char* name;
    double value;
    bool accepted;
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name << " " << c.value; }

class Store : public ::testing::TestWithParam<StoreCase> {};

// What a saved model may hold: channels of each band, codes of digits 0-7, ADF tenths, flags.
TEST_P(Store, TakesOnlyValuesTheRowCanHold) {
    const StoreCase& c = GetParam();
    SimModel m;
    // Looked up outside refusal(), so that a wrong name cannot be mistaken for a refusal by the
    // model.
    const ModelRow& row = stored_row(c.name);
    double before = m.stored(row);
    auto refused = refusal([&] { m.store(row, c.value); });
    EXPECT_EQ(!refused.has_value(), c.accepted) << (refused ? *refused : "accepted");
    // Covers both outcomes: an accepted value is read back unchanged, and a refused one leaves
    // what was stored before. NaN is refused, so it is never the expected side here.
    EXPECT_EQ(m.stored(row), c.accepted ? c.value : before);
    if (refused) {
        EXPECT_EQ(refused->find('\n'), std::string::npos);
        // The message has to name the row, because a saved model holds many and the reader must
        // find the wrong one.
        EXPECT_NE(refused->find(c.name), std::string::npos) << *refused;
    }
}

// Being inside the band is not enough: 118010 is off the 25 kHz step and 108025 off the 50 kHz
// step of NAV. The code is checked by digit, so 7777 passes, 7800 fails on its 8 and 17777 has a
// digit too many. The ADF runs from 100 to 1799.9 in whole tenths, which rules out 350.55.
INSTANTIATE_TEST_SUITE_P(Table, Store, ::testing::Values(
    StoreCase{"com1_active", 118025, true}, StoreCase{"com1_active", 136975, true},
    StoreCase{"com1_active", 118010, false}, StoreCase{"com1_active", 99000, false},
    StoreCase{"com2_standby", 137000, false}, StoreCase{"nav1_standby", 108050, true},
    StoreCase{"nav1_standby", 108025, false}, StoreCase{"nav2_active", 117950.5, false},
    StoreCase{"squawk", 1200, true}, StoreCase{"squawk", 7777, true}, StoreCase{"squawk", 0, true},
    StoreCase{"squawk", 7800, false}, StoreCase{"squawk", 1200.5, false}, StoreCase{"squawk", -1, false},
    StoreCase{"squawk", 17777, false},
    StoreCase{"adf", 350.5, true}, StoreCase{"adf", 1799.9, true}, StoreCase{"adf", 100, true},
    StoreCase{"adf", 99.9, false}, StoreCase{"adf", 1800, false}, StoreCase{"adf", 350.55, false},
    StoreCase{"supply", 0, true}, StoreCase{"supply", 0.5, false},
    StoreCase{"heading", 360, true}, StoreCase{"heading", 361, false}, StoreCase{"com1_selected", 0.35, false},
    StoreCase{"heading", kNaN, false}, StoreCase{"dme1_distance", kInf, false}));

// The clock is left out because it is not a setting, and key events are left out because they
// change values and hold none.
TEST(SimModel, StoredRowsAreEveryValueButTheClockOnce) {
    std::set<std::string> names;
    for (const ModelRow* row : stored_rows()) {
        EXPECT_TRUE(names.insert(row->name).second) << row->name;
        EXPECT_NE(row->trigger, Trigger::clock);
        EXPECT_NE(row->trigger, Trigger::key_event);
    }
    // The ADF frequency is read through two words but is one value, so only the row "adf" is
    // stored.
    EXPECT_TRUE(names.contains("adf") && !names.contains("adf_extended")) << "the ADF frequency once";
    EXPECT_TRUE(names.contains("supply") && names.contains("com1_standby") && names.contains("heading"));
}

TEST(SimModel, ResetRestoresStartValuesAndTheClockRunsOn) {
    SimModel m;
    for (int i = 0; i < 5; ++i) m.tick();
    send(m, 65637);  // COM1 standby +1 MHz
    send(m, 65648);  // ADF +100 kHz
    // Stops the test if the value is refused, since the check for 90 after the reset would then
    // prove nothing.
    ASSERT_FALSE(refusal([&] { m.set(81, 200); }).has_value());
    m.set_supply(false);
    m.reset();
    EXPECT_EQ(m.standby_khz(Radio::com1), 118000);
    // The ADF is held in tenths of a kHz, so 3500 is 350.0 kHz.
    EXPECT_EQ(m.adf_tenths(), 3500);
    EXPECT_EQ(number(m, 81), 90.0);
    EXPECT_TRUE(m.supply());
    // The five ticks made before the reset are still counted: a reset does not touch the clock.
    EXPECT_EQ(m.ticks(), 5u);
    EXPECT_EQ(number(m, 1), 5.0) << "the tick counter is the clock's";
}


TEST(SimModel, WorldRowsStandInForThePageRowsOnlyWithAWorld) {
    // The same model twice, without a world and with one, so that each difference below comes from
    // that flag alone.
    SimModel plain, world(true);
    std::map<uint32_t, HostValue> without = plain.values(), with = world.values();
    EXPECT_EQ(without.count(host::model::world_var::obs1), 0u) << "no world control without a world";
    EXPECT_EQ(without.count(host::model::world_var::adf_bearing), 0u);
    EXPECT_EQ(with.size(), without.size() + 3) << "OBS1, OBS2 and the ADF bearing";
    EXPECT_DOUBLE_EQ(without.at(sim::var::dme1_distance).number, 12.4) << "the page row's start";
    EXPECT_DOUBLE_EQ(with.at(sim::var::dme1_distance).number, 0) << "the world row's start";
    EXPECT_FALSE(plain.from_world(sim::var::heading));
    EXPECT_TRUE(world.from_world(sim::var::heading));
    EXPECT_FALSE(world.from_world(sim::var::com1_selected)) << "what the world does not know stays a page row";
    world.set(sim::var::com1_selected, 0);
    world.set(host::model::world_var::obs2, 123);
    // A value fed by the world is limited to the range: -300 becomes -127. This differs from
    // set(), which refuses a value out of range and keeps the old one.
    EXPECT_TRUE(world.feed(sim::var::cdi1_deflection, -300));
    EXPECT_DOUBLE_EQ(world.value(sim::var::cdi1_deflection)->number, -127);
    world.reset();
    EXPECT_TRUE(world.world()) << "a reset keeps the world";
    // OBS2 was set to 123 above, so 0 shows that world controls go back to their start values as
    // well.
    EXPECT_DOUBLE_EQ(world.value(host::model::world_var::obs2)->number, 0);
    // A saved page value of a token the world gives is left to the world.
    for (const ModelRow* row : stored_rows())
        if (row->id == sim::var::heading) world.store(*row, 45);
    // Storing 45 raised no error and changed nothing: loading a state saved without a world must
    // not fail, yet the heading stays with the world.
    EXPECT_DOUBLE_EQ(world.value(sim::var::heading)->number, 0);
    EXPECT_NE(model_table_markdown().find("| world | 31 | dme1_distance |"), std::string::npos);
    EXPECT_NE(model_table_markdown().find("| world control | 9001 | obs1 |"), std::string::npos);
}

}  // namespace
}  // namespace host::model
