// The words for a gauge's mouse areas ("COM 1 standby, MHz up"), kept beside each module's own
// mouse list (brevanolis/radio_stack_names.h, tesmora/adf_transponder_names.h), for the live
// panel's tooltips and `info`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

// What area `area` of a gauge named `gauge_name` with a mouse list of `list_size` entries
// does; nothing for a module whose names are unknown or whose list is not the one named.
std::optional<std::string> known_control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area);

// The same, or "area N".
std::string control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area);

}  // namespace host
