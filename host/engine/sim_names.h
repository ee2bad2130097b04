// The names frame/sim_ids.h gives host variables and key events, for scripts and tracks that
// would rather write com1_standby than 617: the table of host/model/sim_names, read as script
// words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host::engine {

// "com1_standby" for 617; nullopt for a token the header does not name.
std::optional<std::string> variable_name(uint32_t token);
std::optional<std::string> key_event_name(uint32_t id);

// A token as a number (decimal or 0x-hex) or a name of the header; InputError naming `what`,
// with a "did you mean" for a near miss.
uint32_t parse_variable(const std::string& text, const std::string& what);
uint32_t parse_key_event(const std::string& text, const std::string& what);

// "617 (com1_standby)", or "9999" for a token without a name.
std::string variable_label(uint32_t token);
std::string key_event_label(uint32_t id);

}  // namespace host::engine
