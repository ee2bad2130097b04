// The words of a panel.cfg the simulator knows, beside the ones the reader acts on, so that
// a correct real panel reads without a warning and a slip of the keyboard gets its suggestion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::panel {

// A [WindowNN] key the preview has no use for (window behaviour in the simulator only).
bool is_behaviour_key(std::string_view key);

// A section whose keys say nothing a preview draws ([Views], [Color], [Default View]).
bool is_quiet_section(std::string_view lower_name);

// "did you mean 'gauge00'?" for an unknown key of a [WindowNN] (or [VCockpitNN] when
// `cockpit`), or nullopt.
std::optional<std::string> window_key_suggestion(std::string_view key, bool cockpit);

// "did you mean 'Window01'?" for an unknown key of [Window Titles].
std::optional<std::string> title_key_suggestion(std::string_view key);

// "did you mean '[Window01]'?" for an unknown section name (lower case, no brackets).
std::optional<std::string> section_suggestion(std::string_view lower_name);

}  // namespace host::panel
