// The simulator behind the live panel: what the host variables hold and how key events,
// the clock, the supply switch and the page's controls change them. Its whole behaviour is
// the one declarative table `model_table()`; the code below only interprets its rows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/sim_ids.h"

namespace host::model {

// What triggers a row.
enum class Trigger {
    clock,      // every tick of the host's loop
    supply,     // the page's supply switch
    key_event,  // a key event id sent by a module
    page,       // the page's controls: POST /api/set {token, value}
    fixed,      // set at start, changed by nothing
    // With a world behind the radios (run --world) only:
    world,          // the world's answer each frame, in place of the page row of the same token
    world_control,  // a page control the world reads (an OBS course): POST /api/set
};

// What a row does.
enum class Op {
    count,          // token += 1
    switch_on_off,  // token := 1 (on) or 0 (off)
    whole_step,     // a radio's standby frequency by `step` MHz, wrapping within the band
    fraction_step,  // a radio's standby frequency by `step` kHz, wrapping within its MHz
    swap,           // a radio's standby and active frequencies trade places
    code_set,       // transponder code := the event's value, a BCD word of digits 0-7
    code_digit,     // transponder digit `step` (1 thousands .. 4 units) + 1, 7 wraps to 0
    adf_hundreds,   // ADF hundreds of kHz + `step`, 1..17 wrapping (carries into thousands)
    adf_digit,      // ADF digit + `step`, 0..9 wrapping without carry; `place` picks it
    set_number,     // token := the value sent, within [lo, hi]
    set_flag,       // token := the value sent, 0 or 1
    constant,       // token := `initial`
    from_world,     // token := what the world computes, held within [lo, hi]
};

// Which radio a frequency row works on.
enum class Radio { none, com1, com2, nav1, nav2 };

struct ModelRow {
    Trigger trigger;
    uint32_t id;       // key event id, or the token for clock/supply/page/fixed rows
    Op op;
    Radio radio;       // frequency rows
    int step;          // MHz, kHz, digit number or digit step
    int place;         // adf_digit: place value in tenths of kHz (100 tens, 10 units, 1 tenths)
    double lo, hi;     // page rows: accepted range
    double initial;    // clock/supply/page/fixed rows: value at start
    const char* name;  // short name, shown on the page
    const char* what;  // one line for the README and the page
};

std::span<const ModelRow> model_table();

// Host-own tokens for what only the world gives or reads; the gauges read none of them.
namespace world_var {
enum Token : uint32_t {
    obs1 = 9001,         // NAV1 OBS course, degrees
    obs2 = 9002,         // NAV2 OBS course, degrees
    adf_bearing = 9003,  // ADF station bearing relative to heading, degrees
};
}  // namespace world_var

// A host variable as the model publishes it.
struct HostValue {
    bool bcd = false;     // a BCD word in the low half
    double number = 0;
    uint32_t word = 0;
    bool operator==(const HostValue&) const = default;
};

struct Band {
    int lo_khz, hi_khz, step_khz;
};
Band band_of(Radio radio);

// The frequency BCD word of a radio host variable: "1dd.dd" with the leading 1 implied,
// the frequency cut (not rounded) to 10 kHz, as 25 kHz radios show it.
uint32_t frequency_bcd(int khz);

struct EventOutcome {
    bool handled = false;
    std::string text;  // what changed, or "unhandled key event N"
};

class SimModel {
public:
    // With `world`, the world rows stand in for the page rows of their tokens and the world
    // controls are kept; without, they are not there and nothing of them is published.
    explicit SimModel(bool world = false);
    bool world() const { return world_; }
    // A world row's value, held within its range; false for a token without one (or no world).
    bool feed(uint32_t token, double value);
    // Whether the world gives `token` (so the page cannot set it).
    bool from_world(uint32_t token) const;

    void tick();
    uint64_t ticks() const { return ticks_; }

    void set_supply(bool on);
    bool supply() const;

    EventOutcome apply(uint32_t event_id, uint32_t value);

    // A page control. Throws InputError, one line, for a token or value it refuses.
    void set(uint32_t token, double value);
    // A value a script sets on a token the model keeps as a plain number (the tick counter,
    // the supply, a page value): the model takes it as it is, so that it does not publish
    // its own over it. Returns whether the model keeps that token so.
    bool take(uint32_t token, double value);

    // Every value back to its start; the clock runs on.
    void reset();
    // A row's state in the units its `initial` uses (kHz, the code's digits, 0/1), for saving;
    // and the same taken back; throws InputError, one line, when the value cannot be the row's.
    double stored(const ModelRow& row) const;
    void store(const ModelRow& row, double value);

    // Every host variable the model owns, in token order.
    std::map<uint32_t, HostValue> values() const;
    std::optional<HostValue> value(uint32_t token) const;

    // Frequencies in kHz, for tests and the page.
    int active_khz(Radio radio) const;
    int standby_khz(Radio radio) const;
    uint32_t squawk_bcd() const;
    int adf_tenths() const { return adf_tenths_; }  // tenths of kHz: 3505 is 350.5 kHz

    // One-line description of the token's current value ("118.025 MHz", "7000", ...).
    std::string describe(uint32_t token) const;

private:
    struct RadioState {
        int active_khz, standby_khz;
    };
    RadioState& radio(Radio r);
    const RadioState& radio(Radio r) const;
    std::string run(const ModelRow& row, uint32_t value);

    uint64_t ticks_ = 0;
    bool world_ = false;
    std::map<uint32_t, double> numbers_;  // clock, supply, page and fixed tokens
    std::map<Radio, RadioState> radios_;
    int squawk_[4] = {7, 0, 0, 0};
    int adf_tenths_ = 3500;
};

uint32_t active_token(Radio radio);
uint32_t standby_token(Radio radio);
const char* radio_name(Radio radio);

// The rows a saved model holds: supply, start values and page controls (the ADF once).
std::vector<const ModelRow*> stored_rows();

// The table as markdown, for the README.
std::string model_table_markdown();

}  // namespace host::model
