#include "host/engine/sim_names.h"

#include <span>
#include <vector>

#include "frame/sim_ids.h"
#include "host/base/ascii_case.h"
#include "host/base/input_error.h"
#include "host/base/nearest_word.h"
#include "host/base/printable.h"
#include "host/engine/steps.h"

namespace host::engine {
namespace {

struct Named {
    const char* name;
    uint32_t id;
};

// In the header's order.
constexpr Named kVariables[] = {
    {"tick_count", sim::var::tick_count},
    {"adf_frequency", sim::var::adf_frequency},
    {"adf_extended", sim::var::adf_extended},
    {"adf_signal", sim::var::adf_signal},
    {"com1_active", sim::var::com1_active},
    {"nav1_active", sim::var::nav1_active},
    {"nav2_active", sim::var::nav2_active},
    {"dme1_distance", sim::var::dme1_distance},
    {"dme1_speed", sim::var::dme1_speed},
    {"dme2_distance", sim::var::dme2_distance},
    {"dme2_speed", sim::var::dme2_speed},
    {"xpdr_code", sim::var::xpdr_code},
    {"cdi1_deflection", sim::var::cdi1_deflection},
    {"nav1_signal", sim::var::nav1_signal},
    {"cdi2_deflection", sim::var::cdi2_deflection},
    {"nav2_signal", sim::var::nav2_signal},
    {"nav2_bearing", sim::var::nav2_bearing},
    {"heading", sim::var::heading},
    {"minutes", sim::var::minutes},
    {"nav1_bearing", sim::var::nav1_bearing},
    {"com1_standby", sim::var::com1_standby},
    {"supply", sim::var::supply},
    {"ground_speed", sim::var::ground_speed},
    {"com2_active", sim::var::com2_active},
    {"com2_standby", sim::var::com2_standby},
    {"nav1_standby", sim::var::nav1_standby},
    {"nav2_standby", sim::var::nav2_standby},
    {"com1_selected", sim::var::com1_selected},
    {"com2_selected", sim::var::com2_selected},
    {"com_both_selected", sim::var::com_both_selected},
};

constexpr Named kKeyEvents[] = {
    {"atc_menu", sim::key::atc_menu},
    {"com1_whole_dec", sim::key::com1_whole_dec},
    {"com1_whole_inc", sim::key::com1_whole_inc},
    {"com1_fraction_dec", sim::key::com1_fraction_dec},
    {"com1_fraction_inc", sim::key::com1_fraction_inc},
    {"nav1_whole_dec", sim::key::nav1_whole_dec},
    {"nav1_whole_inc", sim::key::nav1_whole_inc},
    {"nav1_fraction_dec", sim::key::nav1_fraction_dec},
    {"nav1_fraction_inc", sim::key::nav1_fraction_inc},
    {"nav2_whole_dec", sim::key::nav2_whole_dec},
    {"nav2_whole_inc", sim::key::nav2_whole_inc},
    {"nav2_fraction_dec", sim::key::nav2_fraction_dec},
    {"nav2_fraction_inc", sim::key::nav2_fraction_inc},
    {"adf_hundreds_inc", sim::key::adf_hundreds_inc},
    {"adf_tens_inc", sim::key::adf_tens_inc},
    {"adf_units_inc", sim::key::adf_units_inc},
    {"xpdr_digit1_inc", sim::key::xpdr_digit1_inc},
    {"xpdr_digit2_inc", sim::key::xpdr_digit2_inc},
    {"xpdr_digit3_inc", sim::key::xpdr_digit3_inc},
    {"xpdr_digit4_inc", sim::key::xpdr_digit4_inc},
    {"xpdr_set", sim::key::xpdr_set},
    {"on_press_first", sim::key::on_press_first},
    {"on_press_second", sim::key::on_press_second},
    {"com1_swap", sim::key::com1_swap},
    {"com2_whole_dec", sim::key::com2_whole_dec},
    {"com2_whole_inc", sim::key::com2_whole_inc},
    {"com2_fraction_dec", sim::key::com2_fraction_dec},
    {"com2_fraction_inc", sim::key::com2_fraction_inc},
    {"com2_swap", sim::key::com2_swap},
    {"nav1_swap", sim::key::nav1_swap},
    {"nav2_swap", sim::key::nav2_swap},
    {"adf_tenths_dec", sim::key::adf_tenths_dec},
    {"adf_tenths_inc", sim::key::adf_tenths_inc},
};

std::optional<std::string> name_in(std::span<const Named> table, uint32_t id) {
    for (const Named& n : table)
        if (n.id == id) return n.name;
    return std::nullopt;
}

uint32_t parse_in(std::span<const Named> table, const std::string& text, const std::string& what, const char* kind) {
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') return gaugehost::parse_token(text, what);
    std::vector<std::string> names;
    for (const Named& n : table) {
        if (same_name(n.name, text)) return n.id;
        names.push_back(n.name);
    }
    std::optional<std::string> near = nearest_word(text, names);
    throw InputError(what + ": '" + printable(text) + "' is not a " + kind + " number or name of frame/sim_ids.h" +
                     (near ? "; did you mean '" + *near + "'?" : ""));
}

}  // namespace

std::optional<std::string> variable_name(uint32_t token) { return name_in(kVariables, token); }
std::optional<std::string> key_event_name(uint32_t id) { return name_in(kKeyEvents, id); }

uint32_t parse_variable(const std::string& text, const std::string& what) {
    return parse_in(kVariables, text, what, "host variable");
}

uint32_t parse_key_event(const std::string& text, const std::string& what) {
    return parse_in(kKeyEvents, text, what, "key event");
}

std::string variable_label(uint32_t token) {
    std::optional<std::string> name = variable_name(token);
    return std::to_string(token) + (name ? " (" + *name + ")" : "");
}

std::string key_event_label(uint32_t id) {
    std::optional<std::string> name = key_event_name(id);
    return std::to_string(id) + (name ? " (" + *name + ")" : "");
}

}  // namespace host::engine
