/*
 * Finds the words for a gauge's mouse areas, in a names file beside the module or in the build's
 * own tables. Both sources go through parse_control_names, so the same rules hold for both, and a
 * name's position is the index of its mouse record. A names file that exists decides alone: if it
 * is bad, the call throws and does not fall back to the built-in names.
 */
#include "host/gauge/control_names.h"

#include <filesystem>
#include <map>

#include "host/base/bounded_file.h"
#include "host/base/hex.h"
#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/gauge/gauge_host.h"
#include "host/limits.h"

namespace host {
namespace {

[[noreturn]] void fail(const std::string& file, std::size_t line, const std::string& why) {
    throw HostError(printable(file, limits::kErrorLineBytes / 4) + ":" + std::to_string(line) + ": " + why);
}

// The build's own tables, parsed once; a table that does not parse is a fault of the build,
// named the same way.
const std::map<std::string, ControlNames, std::less<>>& built_in_tables() {
    // Built on first use, once even when several threads call. If a table throws, the static stays
    // unset and the next call parses again. The map is not changed afterwards, so pointers into it
    // stay valid.
    static const auto tables = [] {
        std::map<std::string, ControlNames, std::less<>> out;
        for (const BuiltInNames& names : built_in_names())
            out.emplace(std::string(names.gauge_name), parse_control_names(names.text, std::string(names.file)));
        return out;
    }();
    return tables;
}

// The build's own names for a gauge named `gauge_name` whose mouse list has `list_size`
// records; none for another gauge or another list.
const ControlNames* built_in_for(std::string_view gauge_name, std::size_t list_size) {
    // The size has to match because names go by position: a table of 12 names on a list of 14
    // records could put words on the wrong areas.
    auto known = built_in_tables().find(gauge_name);
    return known == built_in_tables().end() || known->second.size() != list_size ? nullptr : &known->second;
}

std::string area_label(std::size_t area) { return "area " + std::to_string(area); }

}  // namespace

ControlNames parse_control_names(std::string_view text, const std::string& file) {
    ControlNames names;
    std::size_t line = 0;
    while (!text.empty()) {
        ++line;
        std::size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        // Without a line feed the rest is the last row and text becomes empty. A final line feed
        // therefore adds no empty row, while a blank line before the end is refused.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        // Bytes from 0x80 up are refused whether char is signed (below 0x20) or unsigned (above
        // 0x7E). A tab is refused as well.
        for (char c : row)
            if (c < 0x20 || c > 0x7E)
                fail(file, line, "byte " + hex(static_cast<uint8_t>(c), {.digits = 2, .upper = true}) + " is not printable ASCII");
        if (row.empty()) fail(file, line, "empty line (a record without a name is written -)");
        if (row.size() > limits::kControlNameBytes)
            fail(file, line, "name of " + std::to_string(row.size()) + " bytes is longer than the " +
                                 std::to_string(limits::kControlNameBytes) + " allowed");
        // A lone - still takes its place in the list, so the names after it keep their index.
        names.push_back(row == "-" ? std::nullopt : std::optional<std::string>(row));
    }
    return names;
}

std::optional<ControlNames> module_control_names(const std::string& module_path, const std::string& gauge_name,
                                                 std::size_t list_size) {
    const std::string file = std::filesystem::path(module_path).replace_extension(".names").string();
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as a names file and goes
    // on to the read, not to the built-in names.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        const ControlNames* built_in = built_in_for(gauge_name, list_size);
        return built_in ? std::optional<ControlNames>(*built_in) : std::nullopt;
    }
    std::vector<uint8_t> bytes = read_bounded_file(file, limits::kNamesFileBytes, "names file");
    ControlNames names = parse_control_names(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file);
    if (names.size() < list_size)
        fail(file, names.size() + 1, "no line for mouse record " + std::to_string(names.size()) + " (the list has " +
                                         std::to_string(list_size) + " records)");
    if (names.size() > list_size)
        fail(file, list_size + 1, "more lines than the mouse list's " + std::to_string(list_size) + " records");
    return names;
}

std::optional<std::string> known_control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area) {
    const ControlNames* built_in = built_in_for(gauge_name, list_size);
    // built_in_for has already matched the table's size to list_size, so this bound is enough for
    // the index.
    return built_in && area < list_size ? (*built_in)[area] : std::nullopt;
}

std::string control_name(const std::string& gauge_name, std::size_t list_size, std::size_t area) {
    return known_control_name(gauge_name, list_size, area).value_or(area_label(area));
}

// Asks the gauge, which may carry its own names, where control_name knows only the build's tables.
std::string control_label(const GaugeHost& gauge, std::size_t area) {
    return gauge.control_name(area).value_or(area_label(area));
}

}  // namespace host
