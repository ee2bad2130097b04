// The words for a gauge's mouse areas ("COM 1 standby, MHz up"), for the live panel's tooltips
// and `info`. The host knows no gauge: the build hands it the names of the gauges it built
// (each gauge folder's names file, see cmake/gauges.cmake), and a names file beside any module
// names that module's areas, before the build's own.
//
// A names file, <module>.names beside <module>.gau or .so: printable ASCII, one line for each
// record of the mouse list in its order, the parent and end records included; a line "-" is a
// record without a name. LF or CRLF line ends; at most limits::kNamesFileBytes, each name at
// most limits::kControlNameBytes. A file that breaks a rule, or whose lines do not match the
// mouse list, refuses the module as a bad bitmap beside it does, in one line: FILE:LINE: why
// (FILE: why for a file too large, or not a file).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class GaugeHost;

using ControlNames = std::vector<std::optional<std::string>>;

// A names file's text; throws HostError "FILE:LINE: ..." naming `file`.
ControlNames parse_control_names(std::string_view text, const std::string& file);

// The names for a module at `module_path`: from <module>.names beside it when there is one
// (checked against a mouse list of `list_size` records), else the build's own for a gauge
// named `gauge_name` with a list of that size, else none.
std::optional<ControlNames> module_control_names(const std::string& module_path, const std::string& gauge_name,
                                                 std::size_t list_size);

// The build's own names: area `area` of a gauge named `gauge_name` whose mouse list has
// `list_size` records; nothing for another gauge or another list.
std::optional<std::string> known_control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area);

// The same, or "area N".
std::string control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area);

// A loaded gauge's name for its area, or "area N".
std::string control_label(const GaugeHost& gauge, std::size_t area);

// What the build hands the host, one entry per gauge it built: generated from the gauge list
// into the build directory (host/gauge/CMakeLists.txt).
struct BuiltInNames {
    std::string_view gauge_name;
    std::string_view file;  // the names file it came from, for messages
    std::string_view text;  // its contents
};
std::span<const BuiltInNames> built_in_names();

}  // namespace host
