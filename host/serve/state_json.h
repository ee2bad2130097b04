// The panel's state as the page reads it: JSON for /api/state and the event stream.
#pragma once

#include <string>
#include <vector>

#include "host/serve/panel_session.h"

namespace host::serve {

// Clock, supply, sounds, each gauge (its current picture's frame number, mouse areas, texts,
// hold) and the model's variables; with `log`, also the session's log entries in `state.log`.
std::string state_json(const PanelState& state, bool with_log);

// Log entries as a JSON array, oldest first.
std::string log_json(const std::vector<LogEntry>& entries);

}  // namespace host::serve
