// The words for a gauge's mouse areas ("COM 1 standby, MHz up"), kept beside each module's own
// mouse list (brevanolis/control_names.h, tesmora/control_names.h).
#pragma once

#include <cstddef>
#include <string>

namespace host::serve {

// What area `area` of a gauge named `gauge_name` with a mouse list of `list_size` entries
// does; "area N" for a module whose names are unknown or whose list is not the one named.
std::string control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area);

}  // namespace host::serve
