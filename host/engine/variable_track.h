// `run --track FILE.csv` for host variables: a header row naming a variable a column (its token
// or its frame/sim_ids.h name), then one row a tick, fed to every gauge before that tick's
// frame. An empty cell leaves its variable as it is for that tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::engine {

struct VariableTrack {
    std::vector<uint32_t> tokens;               // a column each
    std::vector<std::optional<double>> values;  // row after row, tokens.size() a row; none: an empty cell
    std::size_t rows() const { return tokens.empty() ? 0 : values.size() / tokens.size(); }
};

// Whether a CSV's first line names variables (each column a token or a variable's name), so
// that one --track can tell a variable track from another kind by its header alone.
bool is_variable_track(std::string_view header);

// The whole file's text; InputError "NAME:LINE: what" at the first bad line, within the bounds
// of host/limits.h (columns, values).
VariableTrack parse_variable_track(std::string_view text, const std::string& name);

}  // namespace host::engine
