/*
 * Turns numeric ids into names through two fixed tables, one for variables and one for key events,
 * and answers whether an id is known at all. A name lookup scans its table from the front and
 * gives nullptr when nothing matches. The known checks try the names first and fall back to the
 * rows of model_table(), so an id can be known and still have no name. The tables are constants,
 * so no call order matters.
 */
#include "host/model/sim_names.h"

#include <algorithm>
#include <array>

#include "frame/sim_ids.h"
#include "host/model/sim_model.h"

namespace host::model {
namespace {

// Every id of frame/sim_ids.h once; the enums cannot be walked, so a new one is added here too.
constexpr NamedId kVariables[] = {
    {sim::var::tick_count, "tick_count"},
    {sim::var::adf_frequency, "adf_frequency"},
    {sim::var::adf_extended, "adf_extended"},
    {sim::var::adf_signal, "adf_signal"},
    {sim::var::com1_active, "com1_active"},
    {sim::var::nav1_active, "nav1_active"},
    {sim::var::nav2_active, "nav2_active"},
    {sim::var::dme1_distance, "dme1_distance"},
    {sim::var::dme1_speed, "dme1_speed"},
    {sim::var::dme2_distance, "dme2_distance"},
    {sim::var::dme2_speed, "dme2_speed"},
    {sim::var::xpdr_code, "xpdr_code"},
    {sim::var::cdi1_deflection, "cdi1_deflection"},
    {sim::var::nav1_signal, "nav1_signal"},
    {sim::var::cdi2_deflection, "cdi2_deflection"},
    {sim::var::nav2_signal, "nav2_signal"},
    {sim::var::nav2_bearing, "nav2_bearing"},
    {sim::var::heading, "heading"},
    {sim::var::minutes, "minutes"},
    {sim::var::nav1_bearing, "nav1_bearing"},
    {sim::var::com1_standby, "com1_standby"},
    {sim::var::supply, "supply"},
    {sim::var::ground_speed, "ground_speed"},
    {sim::var::com2_active, "com2_active"},
    {sim::var::com2_standby, "com2_standby"},
    {sim::var::nav1_standby, "nav1_standby"},
    {sim::var::nav2_standby, "nav2_standby"},
    {sim::var::com1_selected, "com1_selected"},
    {sim::var::com2_selected, "com2_selected"},
    {sim::var::com_both_selected, "com_both_selected"},
};

// Kept apart from the variables, so a number is looked up only among ids of its own kind. An event
// missing here has no name and counts as known only if the model's table has a key event row for
// it.
constexpr NamedId kKeyEvents[] = {
    {sim::key::atc_menu, "atc_menu"},
    {sim::key::com1_whole_dec, "com1_whole_dec"},
    {sim::key::com1_whole_inc, "com1_whole_inc"},
    {sim::key::com1_fraction_dec, "com1_fraction_dec"},
    {sim::key::com1_fraction_inc, "com1_fraction_inc"},
    {sim::key::nav1_whole_dec, "nav1_whole_dec"},
    {sim::key::nav1_whole_inc, "nav1_whole_inc"},
    {sim::key::nav1_fraction_dec, "nav1_fraction_dec"},
    {sim::key::nav1_fraction_inc, "nav1_fraction_inc"},
    {sim::key::nav2_whole_dec, "nav2_whole_dec"},
    {sim::key::nav2_whole_inc, "nav2_whole_inc"},
    {sim::key::nav2_fraction_dec, "nav2_fraction_dec"},
    {sim::key::nav2_fraction_inc, "nav2_fraction_inc"},
    {sim::key::adf_hundreds_inc, "adf_hundreds_inc"},
    {sim::key::adf_tens_inc, "adf_tens_inc"},
    {sim::key::adf_units_inc, "adf_units_inc"},
    {sim::key::xpdr_digit1_inc, "xpdr_digit1_inc"},
    {sim::key::xpdr_digit2_inc, "xpdr_digit2_inc"},
    {sim::key::xpdr_digit3_inc, "xpdr_digit3_inc"},
    {sim::key::xpdr_digit4_inc, "xpdr_digit4_inc"},
    {sim::key::xpdr_set, "xpdr_set"},
    {sim::key::on_press_first, "on_press_first"},
    {sim::key::on_press_second, "on_press_second"},
    {sim::key::com1_swap, "com1_swap"},
    {sim::key::com2_whole_dec, "com2_whole_dec"},
    {sim::key::com2_whole_inc, "com2_whole_inc"},
    {sim::key::com2_fraction_dec, "com2_fraction_dec"},
    {sim::key::com2_fraction_inc, "com2_fraction_inc"},
    {sim::key::com2_swap, "com2_swap"},
    {sim::key::nav1_swap, "nav1_swap"},
    {sim::key::nav2_swap, "nav2_swap"},
    {sim::key::adf_tenths_dec, "adf_tenths_dec"},
    {sim::key::adf_tenths_inc, "adf_tenths_inc"},
};

// The first match wins, so a second entry with the same id would never be found. The name returned
// is a string literal and outlives the call.
const char* find(std::span<const NamedId> table, uint32_t id) {
    auto it = std::find_if(table.begin(), table.end(), [id](const NamedId& n) { return n.id == id; });
    return it == table.end() ? nullptr : it->name;
}

// Only whether `trigger` is key_event matters, not which other trigger it is: asked with clock, a
// page or supply row of the same id matches too, while a key event row does not. The begin and end
// iterators come from separate calls, so model_table() must hand out the same table each time.
bool in_model(Trigger trigger, uint32_t id) {
    return std::any_of(model_table().begin(), model_table().end(), [&](const ModelRow& row) {
        return row.id == id && (trigger == Trigger::key_event) == (row.trigger == Trigger::key_event);
    });
}

}  // namespace

// The spans view constant arrays, so callers may keep them.
std::span<const NamedId> variable_names() { return kVariables; }
std::span<const NamedId> key_event_names() { return kKeyEvents; }

const char* variable_name(uint32_t token) { return find(kVariables, token); }
const char* key_event_name(uint32_t id) { return find(kKeyEvents, id); }

// Trigger::clock here means any row that is not a key event; the token need not belong to a clock
// row.
bool known_variable(uint32_t token) { return variable_name(token) != nullptr || in_model(Trigger::clock, token); }
bool known_key_event(uint32_t id) { return key_event_name(id) != nullptr || in_model(Trigger::key_event, id); }

}  // namespace host::model
