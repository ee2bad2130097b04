/*
 * Turns script words into variable tokens or key event ids, and ids back into names and labels.
 * Both word readers share one helper and differ only in the table searched and the noun used in
 * the message. The label functions put the number first and add the name only when the table has
 * one.
 */
#include "host/engine/sim_names.h"

#include <span>
#include <vector>

#include "host/base/ascii_case.h"
#include "host/base/input_error.h"
#include "host/base/nearest_word.h"
#include "host/base/printable.h"
#include "host/engine/steps.h"
#include "host/model/sim_names.h"

namespace host::engine {
namespace {

// The tables answer null for an id without a name, and a std::string must not be built from null.
std::optional<std::string> name_of(const char* name) {
    return name ? std::optional<std::string>(name) : std::nullopt;
}

uint32_t parse_in(std::span<const model::NamedId> table, const std::string& text, const std::string& what, const char* kind) {
    // A leading digit settles the word as a number, so 12abc fails in parse_token and is never
    // looked up as a name.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') return gaugehost::parse_token(text, what);
    std::vector<std::string> names;
    for (const model::NamedId& n : table) {
        if (same_name(n.name, text)) return n.id;
        // Gathered only for the suggestion after a miss.
        names.push_back(n.name);
    }
    std::optional<std::string> near = nearest_word(text, names);
    throw InputError(what + ": '" + printable(text) + "' is not a " + kind + " number or name of frame/sim_ids.h" +
                     (near ? "; did you mean '" + *near + "'?" : ""));
}

}  // namespace

std::optional<std::string> variable_name(uint32_t token) { return name_of(model::variable_name(token)); }
std::optional<std::string> key_event_name(uint32_t id) { return name_of(model::key_event_name(id)); }

uint32_t parse_variable(const std::string& text, const std::string& what) {
    return parse_in(model::variable_names(), text, what, "host variable");
}

uint32_t parse_key_event(const std::string& text, const std::string& what) {
    return parse_in(model::key_event_names(), text, what, "key event");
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
