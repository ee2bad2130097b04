// The panel's state as the page reads it: JSON for /api/state, /api/layout and the event stream.
// The stream splits it in two: the layout once, and again only when `serve --watch` loads a
// module anew with another size, name or mouse areas (its number, "layout", counts those); then
// only the live values that changed since the state before.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/serve/panel_session.h"

namespace host::serve {

// What the server says of itself beside the session.
struct ServerFacts {
    std::string session;  // new each time a server starts: a page that sees another one reloads
    std::size_t streams_open = 0, streams_max = 0;
};

// Everything in one document: clock, supply, sounds, each gauge (its current picture's frame
// number, mouse areas, texts, hold), the model's variables, the recording; with `log`, also the
// session's log entries in `state.log`. For scripts, and for a page that polls.
std::string state_json(const PanelState& state, bool with_log, const ServerFacts& facts);

// What changes only with the layout's number: each gauge's names, sizes, place and mouse areas,
// each variable's name, description and range.
nlohmann::json layout_json(const PanelState& state, const ServerFacts& facts);

// What does change: as state_json without the layout's members, gauges keyed by index and
// variables by token, so a change names its own place.
nlohmann::json live_json(const PanelState& state, const ServerFacts& facts);

// The members of `now` whose value differs from `before`'s, objects compared member by member;
// an empty object when nothing changed. Members are never removed: a null is a value.
nlohmann::json changed_members(const nlohmann::json& before, const nlohmann::json& now);

// Log entries as a JSON array, oldest first.
std::string log_json(const std::vector<LogEntry>& entries);

}  // namespace host::serve
