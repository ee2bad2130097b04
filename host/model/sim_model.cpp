/*
 * Holds the state of a simulated radio panel and changes it by running rows of one constant table.
 * The constructor seeds the state from the rows' start values; after that the clock, the supply
 * switch and key events go through run, which carries out a row's op, while page and world numbers
 * are checked and written by set and feed. Radio frequencies, the transponder digits and the ADF
 * frequency live in their own integer fields, and the other tokens are doubles in numbers_.
 * Reading goes the other way: value turns the state into BCD words or plain numbers, values
 * gathers them for the tokens in the table, and describe gives them as text.
 */
#include "host/model/sim_model.h"

#include "host/base/input_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace host::model {

namespace {

using T = Trigger;
namespace V = sim::var;
namespace K = sim::key;

// clang-format off
// The model. Frequencies start as kHz, the code as its four digits, the ADF in kHz.
constexpr ModelRow kTable[] = {
//   trigger        id                       op                 radio         step place lo     hi      initial  name                what
    {T::clock,       V::tick_count,           Op::count,         Radio::none,   0,  0,   0,     0,      0,       "tick",             "tick counter: +1 every tick, 18 ticks per second"},
    {T::supply,      V::supply,               Op::switch_on_off, Radio::none,   0,  0,   0,     1,      1,       "supply",           "electrical supply: 1 on, 0 off (page switch)"},
    {T::fixed,       V::com1_active,          Op::constant,      Radio::com1,   0,  0,   0,     0,      122800,  "com1_active",      "COM1 active frequency, BCD 1dd.dd"},
    {T::fixed,       V::com1_standby,         Op::constant,      Radio::com1,   0,  0,   0,     0,      118000,  "com1_standby",     "COM1 standby frequency, BCD 1dd.dd"},
    {T::fixed,       V::com2_active,          Op::constant,      Radio::com2,   0,  0,   0,     0,      121500,  "com2_active",      "COM2 active frequency, BCD 1dd.dd"},
    {T::fixed,       V::com2_standby,         Op::constant,      Radio::com2,   0,  0,   0,     0,      126700,  "com2_standby",     "COM2 standby frequency, BCD 1dd.dd"},
    {T::fixed,       V::nav1_active,          Op::constant,      Radio::nav1,   0,  0,   0,     0,      110300,  "nav1_active",      "NAV1 active frequency, BCD 1dd.dd"},
    {T::fixed,       V::nav1_standby,         Op::constant,      Radio::nav1,   0,  0,   0,     0,      113900,  "nav1_standby",     "NAV1 standby frequency, BCD 1dd.dd"},
    {T::fixed,       V::nav2_active,          Op::constant,      Radio::nav2,   0,  0,   0,     0,      114100,  "nav2_active",      "NAV2 active frequency, BCD 1dd.dd"},
    {T::fixed,       V::nav2_standby,         Op::constant,      Radio::nav2,   0,  0,   0,     0,      108000,  "nav2_standby",     "NAV2 standby frequency, BCD 1dd.dd"},
    {T::fixed,       V::xpdr_code,            Op::constant,      Radio::none,   0,  0,   0,     0,      7000,    "squawk",           "transponder code, BCD, digits 0-7"},
    {T::fixed,       V::adf_frequency,        Op::constant,      Radio::none,   0,  0,   0,     0,      350.0,   "adf",              "ADF hundreds/tens/units digits, BCD bits 8-11/4-7/0-3 (kHz)"},
    {T::fixed,       V::adf_extended,         Op::constant,      Radio::none,   0,  0,   0,     0,      350.0,   "adf_extended",     "ADF thousands digit in bits 8-11, tenths in bits 0-3 (same ADF frequency)"},
    {T::page,        V::com1_selected,        Op::set_flag,      Radio::none,   0,  0,   0,     1,      1,       "com1_selected",    "COM1 selected flag (COM1 selected at start)"},
    {T::page,        V::com2_selected,        Op::set_flag,      Radio::none,   0,  0,   0,     1,      0,       "com2_selected",    "COM2 selected flag"},
    {T::page,        V::com_both_selected,    Op::set_flag,      Radio::none,   0,  0,   0,     1,      0,       "com_both_selected", "both COMs selected flag"},
    {T::page,        V::nav1_signal,          Op::set_flag,      Radio::none,   0,  0,   0,     1,      1,       "nav1_signal",      "NAV1 signal, 0 none"},
    {T::page,        V::nav2_signal,          Op::set_flag,      Radio::none,   0,  0,   0,     1,      1,       "nav2_signal",      "NAV2 signal, 0 none"},
    {T::page,        V::adf_signal,           Op::set_flag,      Radio::none,   0,  0,   0,     1,      1,       "adf_signal",       "ADF signal, 0 none"},
    {T::page,        V::heading,              Op::set_number,    Radio::none,   0,  0,   0,     360,    90,      "heading",          "heading, degrees"},
    {T::page,        V::ground_speed,         Op::set_number,    Radio::none,   0,  0,   0,     500,    61.7,    "ground_speed",     "ground speed, m/s (the gauge shows knots)"},
    {T::page,        V::dme1_distance,        Op::set_number,    Radio::none,   0,  0,   0,     999,    12.4,    "dme1_distance",    "DME1 distance, NM"},
    {T::page,        V::dme1_speed,           Op::set_number,    Radio::none,   0,  0,   0,     999,    118,     "dme1_speed",       "DME1 speed, kt"},
    {T::page,        V::dme2_distance,        Op::set_number,    Radio::none,   0,  0,   0,     999,    37,      "dme2_distance",    "DME2 distance, NM"},
    {T::page,        V::dme2_speed,           Op::set_number,    Radio::none,   0,  0,   0,     999,    125,     "dme2_speed",       "DME2 speed, kt"},
    {T::page,        V::minutes,              Op::set_number,    Radio::none,   0,  0,   0,     999,    6,       "minutes",          "minutes readout"},
    {T::page,        V::cdi1_deflection,      Op::set_number,    Radio::none,   0,  0,   -127,  127,    0,       "cdi1_deflection",  "CDI1 deflection, -127 full left .. 127 full right"},
    {T::page,        V::cdi2_deflection,      Op::set_number,    Radio::none,   0,  0,   -127,  127,    0,       "cdi2_deflection",  "CDI2 deflection, -127 .. 127"},
    {T::page,        V::nav1_bearing,         Op::set_number,    Radio::none,   0,  0,   0,     360,    30,      "nav1_bearing",     "NAV1 station bearing relative to heading, degrees"},
    {T::page,        V::nav2_bearing,         Op::set_number,    Radio::none,   0,  0,   0,     360,    300,     "nav2_bearing",     "NAV2 station bearing relative to heading, degrees"},
    {T::world,       V::nav1_signal,          Op::from_world,    Radio::none,   0,  0,   0,     1,      0,       "nav1_signal",      "NAV1 signal: 1 when tuned to a VOR or localizer within its range and the horizon, else 0"},
    {T::world,       V::nav2_signal,          Op::from_world,    Radio::none,   0,  0,   0,     1,      0,       "nav2_signal",      "NAV2 signal, as NAV1's"},
    {T::world,       V::nav1_bearing,         Op::from_world,    Radio::none,   0,  0,   0,     360,    0,       "nav1_bearing",     "NAV1 station bearing relative to heading, degrees [0, 360)"},
    {T::world,       V::nav2_bearing,         Op::from_world,    Radio::none,   0,  0,   0,     360,    0,       "nav2_bearing",     "NAV2 station bearing relative to heading, degrees"},
    {T::world,       V::cdi1_deflection,      Op::from_world,    Radio::none,   0,  0,   -127,  127,    0,       "cdi1_deflection",  "CDI1 from the OBS1 course: VOR 10 degrees, localizer 2.5 degrees full scale, -127 .. 127"},
    {T::world,       V::cdi2_deflection,      Op::from_world,    Radio::none,   0,  0,   -127,  127,    0,       "cdi2_deflection",  "CDI2 from the OBS2 course, as CDI1"},
    {T::world,       V::dme1_distance,        Op::from_world,    Radio::none,   0,  0,   0,     999,    0,       "dme1_distance",    "DME1: slant distance to the DME paired with NAV1's frequency, NM (0 none)"},
    {T::world,       V::dme1_speed,           Op::from_world,    Radio::none,   0,  0,   0,     999,    0,       "dme1_speed",       "DME1: how fast that distance changes, kt"},
    {T::world,       V::dme2_distance,        Op::from_world,    Radio::none,   0,  0,   0,     999,    0,       "dme2_distance",    "DME2 from NAV2's frequency, NM"},
    {T::world,       V::dme2_speed,           Op::from_world,    Radio::none,   0,  0,   0,     999,    0,       "dme2_speed",       "DME2 speed, kt"},
    {T::world,       V::minutes,              Op::from_world,    Radio::none,   0,  0,   0,     999,    0,       "minutes",          "minutes to DME1's station at the present ground speed (0 none)"},
    {T::world,       V::heading,              Op::from_world,    Radio::none,   0,  0,   0,     360,    0,       "heading",          "the aircraft's heading, degrees"},
    {T::world,       V::ground_speed,         Op::from_world,    Radio::none,   0,  0,   0,     500,    0,       "ground_speed",     "the aircraft's ground speed, m/s"},
    {T::world,       V::adf_signal,           Op::from_world,    Radio::none,   0,  0,   0,     1,      0,       "adf_signal",       "ADF signal: 1 when tuned to an NDB within its range and the horizon"},
    {T::world,       world_var::adf_bearing,  Op::from_world,    Radio::none,   0,  0,   0,     360,    0,       "adf_bearing",      "ADF station bearing relative to heading, degrees (for the page; no gauge reads it)"},
    {T::world_control, world_var::obs1,       Op::set_number,    Radio::none,   0,  0,   0,     360,    0,       "obs1",             "NAV1 OBS course, degrees (page control)"},
    {T::world_control, world_var::obs2,       Op::set_number,    Radio::none,   0,  0,   0,     360,    0,       "obs2",             "NAV2 OBS course, degrees (page control)"},
    {T::key_event,   K::com1_whole_dec,     Op::whole_step,    Radio::com1,  -1,  0,   0,     0,      0,       "com1_whole_dec",       "COM1 standby -1 MHz"},
    {T::key_event,   K::com1_whole_inc,     Op::whole_step,    Radio::com1,   1,  0,   0,     0,      0,       "com1_whole_inc",       "COM1 standby +1 MHz"},
    {T::key_event,   K::com1_fraction_dec,  Op::fraction_step, Radio::com1, -25,  0,   0,     0,      0,       "com1_fraction_dec",    "COM1 standby -25 kHz"},
    {T::key_event,   K::com1_fraction_inc,  Op::fraction_step, Radio::com1,  25,  0,   0,     0,      0,       "com1_fraction_inc",    "COM1 standby +25 kHz"},
    {T::key_event,   K::com2_whole_dec,     Op::whole_step,    Radio::com2,  -1,  0,   0,     0,      0,       "com2_whole_dec",       "COM2 standby -1 MHz"},
    {T::key_event,   K::com2_whole_inc,     Op::whole_step,    Radio::com2,   1,  0,   0,     0,      0,       "com2_whole_inc",       "COM2 standby +1 MHz"},
    {T::key_event,   K::com2_fraction_dec,  Op::fraction_step, Radio::com2, -25,  0,   0,     0,      0,       "com2_fraction_dec",    "COM2 standby -25 kHz"},
    {T::key_event,   K::com2_fraction_inc,  Op::fraction_step, Radio::com2,  25,  0,   0,     0,      0,       "com2_fraction_inc",    "COM2 standby +25 kHz"},
    {T::key_event,   K::nav1_whole_dec,     Op::whole_step,    Radio::nav1,  -1,  0,   0,     0,      0,       "nav1_whole_dec",       "NAV1 standby -1 MHz"},
    {T::key_event,   K::nav1_whole_inc,     Op::whole_step,    Radio::nav1,   1,  0,   0,     0,      0,       "nav1_whole_inc",       "NAV1 standby +1 MHz"},
    {T::key_event,   K::nav1_fraction_dec,  Op::fraction_step, Radio::nav1, -50,  0,   0,     0,      0,       "nav1_fraction_dec",    "NAV1 standby -50 kHz"},
    {T::key_event,   K::nav1_fraction_inc,  Op::fraction_step, Radio::nav1,  50,  0,   0,     0,      0,       "nav1_fraction_inc",    "NAV1 standby +50 kHz"},
    {T::key_event,   K::nav2_whole_dec,     Op::whole_step,    Radio::nav2,  -1,  0,   0,     0,      0,       "nav2_whole_dec",       "NAV2 standby -1 MHz"},
    {T::key_event,   K::nav2_whole_inc,     Op::whole_step,    Radio::nav2,   1,  0,   0,     0,      0,       "nav2_whole_inc",       "NAV2 standby +1 MHz"},
    {T::key_event,   K::nav2_fraction_dec,  Op::fraction_step, Radio::nav2, -50,  0,   0,     0,      0,       "nav2_fraction_dec",    "NAV2 standby -50 kHz"},
    {T::key_event,   K::nav2_fraction_inc,  Op::fraction_step, Radio::nav2,  50,  0,   0,     0,      0,       "nav2_fraction_inc",    "NAV2 standby +50 kHz"},
    {T::key_event,   K::com1_swap,          Op::swap,          Radio::com1,   0,  0,   0,     0,      0,       "com1_swap",            "COM1 standby <-> active"},
    {T::key_event,   K::com2_swap,          Op::swap,          Radio::com2,   0,  0,   0,     0,      0,       "com2_swap",            "COM2 standby <-> active"},
    {T::key_event,   K::nav1_swap,          Op::swap,          Radio::nav1,   0,  0,   0,     0,      0,       "nav1_swap",            "NAV1 standby <-> active"},
    {T::key_event,   K::nav2_swap,          Op::swap,          Radio::nav2,   0,  0,   0,     0,      0,       "nav2_swap",            "NAV2 standby <-> active"},
    {T::key_event,   K::xpdr_set,           Op::code_set,      Radio::none,   0,  0,   0,     0,      0,       "xpdr_set",             "transponder code := the value sent (BCD; 0 gives 0000)"},
    {T::key_event,   K::xpdr_digit1_inc,    Op::code_digit,    Radio::none,   1,  0,   0,     0,      0,       "xpdr_digit1_inc",      "transponder digit 1 +1, 7 wraps to 0"},
    {T::key_event,   K::xpdr_digit2_inc,    Op::code_digit,    Radio::none,   2,  0,   0,     0,      0,       "xpdr_digit2_inc",      "transponder digit 2 +1, 7 wraps to 0"},
    {T::key_event,   K::xpdr_digit3_inc,    Op::code_digit,    Radio::none,   3,  0,   0,     0,      0,       "xpdr_digit3_inc",      "transponder digit 3 +1, 7 wraps to 0"},
    {T::key_event,   K::xpdr_digit4_inc,    Op::code_digit,    Radio::none,   4,  0,   0,     0,      0,       "xpdr_digit4_inc",      "transponder digit 4 +1, 7 wraps to 0"},
    {T::key_event,   K::adf_hundreds_inc,   Op::adf_hundreds,  Radio::none,   1,  0,   0,     0,      0,       "adf_hundreds_inc",     "ADF +100 kHz, 1700s wrap to 100s (thousands digit follows)"},
    {T::key_event,   K::adf_tens_inc,       Op::adf_digit,     Radio::none,   1,  100, 0,     0,      0,       "adf_tens_inc",         "ADF tens digit +1, 9 wraps to 0"},
    {T::key_event,   K::adf_units_inc,      Op::adf_digit,     Radio::none,   1,  10,  0,     0,      0,       "adf_units_inc",        "ADF units digit +1, 9 wraps to 0"},
    {T::key_event,   K::adf_tenths_inc,     Op::adf_digit,     Radio::none,   1,  1,   0,     0,      0,       "adf_tenths_inc",       "ADF tenths digit +1, 9 wraps to 0"},
    {T::key_event,   K::adf_tenths_dec,     Op::adf_digit,     Radio::none,  -1,  1,   0,     0,      0,       "adf_tenths_dec",       "ADF tenths digit -1, 0 wraps to 9"},
};
// clang-format on

constexpr Band kComBand{118000, 136975, 25};
// whole_step takes just the MHz part of these limits, here 108 to 117, and fraction_step runs
// through a full MHz. The limits hold together because the largest fraction on the 50 kHz grid is
// 950, so the highest NAV setting is 117.950; likewise 136.975 on the COM grid of 25 kHz.
constexpr Band kNavBand{108000, 117950, 50};

// Both ends belong to the range, hence the + 1 in n. In C++ the remainder of a negative number is
// negative or zero, so n is added and the remainder taken again. With lo 118 and hi 136, n is 19:
// 137 gives 118, and 117 gives -1, then 18, then 136.
int wrap(int v, int lo, int hi) {  // into [lo, hi]
    int n = hi - lo + 1;
    return lo + (((v - lo) % n) + n) % n;
}

// Packs the four lowest decimal digits of n, one per nibble with the units in bits 0-3, so 1802
// becomes 0x1802. Higher digits are dropped; n must not be negative, because its remainders would
// be negative too.
uint32_t bcd4(int n) {
    uint32_t w = 0;
    for (int shift = 0; shift < 16; shift += 4, n /= 10) w |= static_cast<uint32_t>(n % 10) << shift;
    return w;
}

// The fraction is padded to three digits; without that 118025 would read 118.25 instead of
// 118.025.
std::string khz_text(int khz) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%03d MHz", khz / 1000, khz % 1000);
    return buf;
}

// Takes tenths of a kHz, the unit of adf_tenths_: 3505 gives "350.5 kHz".
std::string adf_text(int tenths) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d kHz", tenths / 10, tenths % 10);
    return buf;
}

// The trigger is part of the lookup because one token can have both a page row and a world row,
// with different start values. The pointer leads into the constant table and so stays valid for
// the whole run; null means there is no such row.
const ModelRow* find_row(Trigger trigger, uint32_t id) {
    for (const ModelRow& row : kTable)
        if (row.trigger == trigger && row.id == id) return &row;
    return nullptr;
}

// True for the rows that exist just for a model with a world; the constructor and values skip them
// otherwise.
bool world_row(const ModelRow& row) { return row.trigger == Trigger::world || row.trigger == Trigger::world_control; }

}  // namespace

// The span refers to the static table itself, so callers may keep it or pointers to its rows.
std::span<const ModelRow> model_table() { return kTable; }

// Anything that is not a COM radio gets the NAV band, Radio::none included, so callers pass a real
// radio.
Band band_of(Radio radio) {
    return radio == Radio::com1 || radio == Radio::com2 ? kComBand : kNavBand;
}

// 118025 kHz becomes 11802 in units of 10 kHz, loses the leading 1 as 10000, and ends as 0x1802.
// The frequency must be at least 100000 kHz to keep the number from going negative, which both
// bands satisfy.
uint32_t frequency_bcd(int khz) { return bcd4(khz / 10 - 10000); }

// These numbers have to equal the ids of the matching active rows in the table. The constructor
// compares the two to choose a field, and a mismatch would send the active start value to the
// standby field.
uint32_t active_token(Radio radio) {
    switch (radio) {
        case Radio::com1: return 23;
        case Radio::com2: return 870;
        case Radio::nav1: return 24;
        case Radio::nav2: return 27;
        default: return 0;
    }
}

// The counterpart for standby rows; value and describe use it to recognise a token. The 0 for
// Radio::none matches nothing there, since the constructor makes no radios_ entry for that radio.
uint32_t standby_token(Radio radio) {
    switch (radio) {
        case Radio::com1: return 617;
        case Radio::com2: return 871;
        case Radio::nav1: return 872;
        case Radio::nav2: return 873;
        default: return 0;
    }
}

// The dash covers Radio::none, so the result can be put into text without a null check.
const char* radio_name(Radio radio) {
    switch (radio) {
        case Radio::com1: return "COM1";
        case Radio::com2: return "COM2";
        case Radio::nav1: return "NAV1";
        case Radio::nav2: return "NAV2";
        default: return "-";
    }
}

// Seeds the state in table order. When a world is present, a token may have a page row and a later
// world row, and the later one wins: nav1_signal starts at 1 from its page row and is then set to
// 0 until the world feeds it. Moving the world rows above the page rows would change those start
// values.
SimModel::SimModel(bool world) : world_(world) {
    for (const ModelRow& row : kTable) {
        // Key event rows describe actions and hold no value. World rows are left out when there is
        // no world, so their tokens get no entry in numbers_ and set, take and value do not find
        // them there.
        if (row.trigger == Trigger::key_event || (world_row(row) && !world_)) continue;
        if (row.radio != Radio::none) {
            // The first row of a radio creates its entry and the second fills the other field.
            // Both rows are needed, as radio() later expects the entry to be there.
            RadioState& r = radios_[row.radio];
            (row.id == active_token(row.radio) ? r.active_khz : r.standby_khz) = static_cast<int>(row.initial);
        } else if (row.id == sim::var::xpdr_code) {
            // Digits come off the right end, so index 3 holds the units and index 0 the thousands:
            // 7000 is stored as 7, 0, 0, 0.
            int code = static_cast<int>(row.initial);
            for (int i = 3; i >= 0; --i, code /= 10) squawk_[i] = code % 10;
        } else if (row.id == sim::var::adf_frequency || row.id == sim::var::adf_extended) {
            // Both ADF rows write this one field in tenths of a kHz, 350.0 giving 3500, so their
            // start values must agree or the later row decides. Rounding keeps a decimal that is
            // slightly low in binary from losing a tenth.
            adf_tenths_ = static_cast<int>(std::lround(row.initial * 10));
        } else {
            // This creates the key as well as the value. take accepts a token only if its key is
            // already here.
            numbers_[row.id] = row.initial;
        }
    }
}

// Two counts advance here: ticks_ and, through the clock row, the published tick token. take can
// overwrite the token, but it leaves ticks_ alone.
void SimModel::tick() {
    ++ticks_;
    for (const ModelRow& row : kTable)
        if (row.trigger == Trigger::clock) run(row, 0);
}

void SimModel::set_supply(bool on) {
    for (const ModelRow& row : kTable)
        if (row.trigger == Trigger::supply) run(row, on ? 1 : 0);
}

// Looks the token up without creating it, so an unknown one returns false. Frequencies, the
// transponder code and the ADF also return false, because they are kept outside numbers_. The
// row's lo and hi are not applied here, unlike in set and feed.
bool SimModel::take(uint32_t token, double value) {
    auto it = numbers_.find(token);
    if (it == numbers_.end()) return false;
    it->second = value;
    return true;
}

// A missing entry counts as off, and any value other than zero counts as on.
bool SimModel::supply() const {
    auto it = numbers_.find(sim::var::supply);
    return it != numbers_.end() && it->second != 0.0;
}

// at() throws std::out_of_range for a radio without an entry, such as Radio::none, where
// operator[] would quietly add a zeroed one.
SimModel::RadioState& SimModel::radio(Radio r) { return radios_.at(r); }
const SimModel::RadioState& SimModel::radio(Radio r) const { return radios_.at(r); }

int SimModel::active_khz(Radio r) const { return radio(r).active_khz; }
int SimModel::standby_khz(Radio r) const { return radio(r).standby_khz; }

// Each digit must stay within 0 to 7 to fit its nibble; code_set and code_digit keep to that.
// Digits 7, 0, 0, 0 give 0x7000.
uint32_t SimModel::squawk_bcd() const {
    return static_cast<uint32_t>(squawk_[0] << 12 | squawk_[1] << 8 | squawk_[2] << 4 | squawk_[3]);
}

// An empty text from run means the event was refused, so an op that succeeds must return some text
// or it would be reported as unhandled. An unknown id and a refused value both give handled =
// false, and the second message also names the value.
EventOutcome SimModel::apply(uint32_t event_id, uint32_t value) {
    const ModelRow* row = find_row(Trigger::key_event, event_id);
    if (row == nullptr) return {false, "unhandled key event " + std::to_string(event_id)};
    std::string text = run(*row, value);
    if (text.empty()) return {false, "unhandled key event " + std::to_string(event_id) + " value " + std::to_string(value)};
    return {true, std::string(row->name) + " (" + std::to_string(event_id) + "): " + text};
}

// Carries out one row and returns a line on what changed, or an empty string if nothing did. Of
// the ops that key events reach, only code_set reads value; the others take their amount from the
// row, so whatever is sent with them has no effect.
std::string SimModel::run(const ModelRow& row, uint32_t value) {
    switch (row.op) {
        case Op::count: numbers_[row.id] += 1; return "tick";
        case Op::switch_on_off: numbers_[row.id] = value != 0 ? 1.0 : 0.0; return value ? "on" : "off";
        case Op::whole_step: {
            RadioState& r = radio(row.radio);
            Band b = band_of(row.radio);
            int before = r.standby_khz;
            // Only the MHz part wraps and the kHz part is kept below. COM1 standby at 118.000 with
            // step -1 asks for 117, which wraps to 136 and gives 136.000.
            int mhz = wrap(r.standby_khz / 1000 + row.step, b.lo_khz / 1000, b.hi_khz / 1000);
            r.standby_khz = mhz * 1000 + r.standby_khz % 1000;
            return std::string(radio_name(row.radio)) + " standby " + khz_text(before) + " -> " + khz_text(r.standby_khz);
        }
        case Op::fraction_step: {
            RadioState& r = radio(row.radio);
            int before = r.standby_khz;
            // A step past the end does not carry into the MHz: 118.975 plus 25 kHz gives 118.000,
            // and 118.000 minus 25 kHz gives 118.975. Because 1000 is a multiple of the step, a
            // frequency on the grid is still on it after wrapping.
            int fraction = wrap(r.standby_khz % 1000 + row.step, 0, 999);  // steps divide 1000
            r.standby_khz = r.standby_khz / 1000 * 1000 + fraction;
            return std::string(radio_name(row.radio)) + " standby " + khz_text(before) + " -> " + khz_text(r.standby_khz);
        }
        case Op::swap: {
            RadioState& r = radio(row.radio);
            std::swap(r.active_khz, r.standby_khz);
            return std::string(radio_name(row.radio)) + " active " + khz_text(r.active_khz) + ", standby " +
                   khz_text(r.standby_khz);
        }
        case Op::code_set: {
            // A word with bits above the four digits is refused rather than cut down to its low
            // half.
            if (value > 0xFFFF) return {};
            // The digits are gathered here first, so that a bad one leaves the current code
            // untouched. 0x1200 is accepted as 1, 2, 0, 0, while 0x1280 is refused at its third
            // digit after two have already been read.
            int digits[4];
            for (int i = 0; i < 4; ++i) {
                digits[i] = static_cast<int>(value >> (12 - 4 * i) & 0xF);
                if (digits[i] > 7) return {};
            }
            std::copy(digits, digits + 4, squawk_);
            return "squawk " + describe(sim::var::xpdr_code);
        }
        case Op::code_digit: {
            // Here step says which digit to change, from 1 to 4, and is not an amount; the digit
            // always goes up by one. A row with a step outside 1 to 4 would index past the array.
            int& d = squawk_[row.step - 1];
            d = (d + 1) % 8;
            return "squawk " + describe(sim::var::xpdr_code);
        }
        case Op::adf_hundreds: {
            int before = adf_tenths_;
            // The hundreds run from 1 to 17 as one number, so the thousands digit follows without
            // a separate carry: 950.0 kHz is 9500 tenths, 9 becomes 10, and the result is 10500,
            // or 1050.0 kHz. From 17 it goes back to 1, so 1750.0 becomes 150.0.
            int hundreds = wrap(adf_tenths_ / 1000 + row.step, 1, 17);
            adf_tenths_ = hundreds * 1000 + adf_tenths_ % 1000;
            return "ADF " + adf_text(before) + " -> " + adf_text(adf_tenths_);
        }
        case Op::adf_digit: {
            int before = adf_tenths_;
            // place is counted in tenths of a kHz, so 100 picks the tens digit: 3900 / 100 % 10 is
            // 9.
            int digit = adf_tenths_ / row.place % 10;
            int next = wrap(digit + row.step, 0, 9);
            // Adding the difference changes this digit alone. For 390.0 kHz, tens + 1 takes 9 to 0
            // and adds -9 * 100, which gives 300.0 and not 400.0.
            adf_tenths_ += (next - digit) * row.place;
            return "ADF " + adf_text(before) + " -> " + adf_text(adf_tenths_);
        }
        // These ops have no work here: their values are written by the constructor, set or feed.
        // The empty result would make apply report the event as unhandled.
        case Op::set_number:
        case Op::set_flag:
        case Op::constant:
        case Op::from_world: return {};
    }
    return {};
}

// World control rows do not count, since the world reads those tokens and the page sets them.
bool SimModel::from_world(uint32_t token) const { return world_ && find_row(Trigger::world, token) != nullptr; }

// Out-of-range values are clamped, not wrapped or refused: a DME distance of 1200 is stored as
// 999, and a bearing of 370 would become 360 rather than 10. Infinities and NaN are turned away
// first, because clamping would let a NaN through into numbers_.
bool SimModel::feed(uint32_t token, double value) {
    const ModelRow* row = world_ ? find_row(Trigger::world, token) : nullptr;
    if (row == nullptr || !std::isfinite(value)) return false;
    numbers_[token] = std::clamp(value, row->lo, row->hi);
    return true;
}

// Checks everything before the one write at the end, so a throw leaves the old value in place.
// Unlike feed, it refuses a value outside the range instead of clamping it.
void SimModel::set(uint32_t token, double value) {
    const ModelRow* row = find_row(Trigger::page, token);
    // World controls such as obs1 can be set only while there is a world; without one they end in
    // the error below.
    if (row == nullptr && world_) row = find_row(Trigger::world_control, token);
    if (row == nullptr) throw InputError("token " + std::to_string(token) + " is not set from the page");
    // With a world, heading still has its page row and is found above, but it also has a world row
    // and is refused here. com1_selected has no world row, so the page can go on setting it.
    if (from_world(token))
        throw InputError("token " + std::to_string(token) + " (" + row->name + ") comes from the world");
    // This has to come before the range test: both comparisons are false for a NaN, which would
    // then pass as in range.
    if (!std::isfinite(value)) throw InputError("value is not a finite number");
    if (value < row->lo || value > row->hi) {
        std::ostringstream s;
        s << "value " << value << " for token " << token << " (" << row->name << ") is outside " << row->lo
          << " .. " << row->hi;
        throw InputError(s.str());
    }
    // The range 0 to 1 alone would let 0.5 through for a flag.
    if (row->op == Op::set_flag && value != 0 && value != 1) {
        std::ostringstream s;
        s << "value " << value << " for token " << token << " (" << row->name << ") must be 0 or 1";
        throw InputError(s.str());
    }
    numbers_[token] = value;
}

// Tokens with a field of their own are tried first and come back as BCD words with bcd set; the
// rest come from numbers_ as plain numbers. A token the model does not hold gives nullopt, which
// differs from a stored 0.
std::optional<HostValue> SimModel::value(uint32_t token) const {
    for (const auto& [radio_id, r] : radios_) {
        if (token == active_token(radio_id)) return HostValue{true, 0, frequency_bcd(r.active_khz)};
        if (token == standby_token(radio_id)) return HostValue{true, 0, frequency_bcd(r.standby_khz)};
    }
    if (token == sim::var::xpdr_code) return HostValue{true, 0, squawk_bcd()};
    // The ADF frequency is split over two tokens. At 1050.5 kHz adf_tenths_ is 10505: this word
    // drops the thousands and the tenths and gives 0x0050, and the extended word below gives
    // 0x0105, with the 1 in bits 8-11 and the 5 in bits 0-3.
    if (token == sim::var::adf_frequency) return HostValue{true, 0, bcd4(adf_tenths_ / 10 % 1000)};
    if (token == sim::var::adf_extended) {
        auto thousands = static_cast<uint32_t>(adf_tenths_ / 10000), tenths = static_cast<uint32_t>(adf_tenths_ % 10);
        return HostValue{true, 0, thousands << 8 | tenths};
    }
    auto it = numbers_.find(token);
    if (it == numbers_.end()) return std::nullopt;
    return HostValue{false, it->second, 0};
}

// A token with both a page row and a world row is visited twice, but both visits read the same
// state, so the map ends up with one entry for it.
std::map<uint32_t, HostValue> SimModel::values() const {
    std::map<uint32_t, HostValue> out;
    for (const ModelRow& row : kTable)
        if (row.trigger != Trigger::key_event && (world_ || !world_row(row)))
            if (auto v = value(row.id)) out[row.id] = *v;
    return out;
}

std::string SimModel::describe(uint32_t token) const {
    for (const auto& [radio_id, r] : radios_) {
        if (token == active_token(radio_id)) return khz_text(r.active_khz);
        if (token == standby_token(radio_id)) return khz_text(r.standby_khz);
    }
    if (token == sim::var::xpdr_code) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%d%d%d%d", squawk_[0], squawk_[1], squawk_[2], squawk_[3]);
        return buf;
    }
    if (token == sim::var::adf_frequency || token == sim::var::adf_extended) return adf_text(adf_tenths_);
    auto it = numbers_.find(token);
    if (it == numbers_.end()) return {};
    std::ostringstream s;
    // Default stream formatting gives up to six significant digits and no trailing zeros, so 61.7
    // prints as 61.7 and 90 as 90.
    s << it->second;
    return s.str();
}

// Writes one line per table row, in table order. Names and effect texts are copied as they are, so
// a vertical bar in one of them would split its cell.
std::string model_table_markdown() {
    auto trigger_name = [](Trigger t) -> const char* {
        switch (t) {
            case Trigger::clock: return "clock";
            case Trigger::supply: return "supply switch";
            case Trigger::key_event: return "key event";
            case Trigger::page: return "page control";
            case Trigger::fixed: return "start value";
            case Trigger::world: return "world";
            case Trigger::world_control: return "world control";
        }
        return "";
    };
    std::ostringstream s;
    s << "| trigger | id / token | name | effect | start / range |\n|---|---|---|---|---|\n";
    for (const ModelRow& row : kTable) {
        s << "| " << trigger_name(row.trigger) << " | " << row.id << " | " << row.name << " | " << row.what << " | ";
        // The last column depends on the trigger: world rows show just their range, since the
        // world supplies the value, page rows show start and range, and key events have neither.
        // Clock and supply rows take the default and show the start value.
        switch (row.trigger) {
            case Trigger::world: s << row.lo << " .. " << row.hi; break;
            case Trigger::world_control:
            case Trigger::page:
                if (row.op == Op::set_flag) s << row.initial << " (0 or 1)";
                else s << row.initial << " (" << row.lo << " .. " << row.hi << ")";
                break;
            case Trigger::fixed:
                // The start values of fixed rows come in three units: kHz for radios, shown as
                // MHz, the code as a plain number such as 7000, and the ADF in kHz.
                if (row.radio != Radio::none) s << khz_text(static_cast<int>(row.initial));
                else if (row.id == sim::var::xpdr_code) s << static_cast<int>(row.initial);
                else s << row.initial << " kHz";
                break;
            case Trigger::key_event: s << "-"; break;
            default: s << row.initial; break;
        }
        s << " |\n";
    }
    // This line has no table row behind it; it documents what apply does when find_row returns
    // null.
    s << "| key event | any other | - | logged as \"unhandled key event N\", nothing changes | - |\n";
    return s.str();
}

}  // namespace host::model
