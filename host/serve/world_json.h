// The world's share of the page's state (serve --world): the aircraft, its targets and what
// leads it, the track flown, the route, the navaids near it and each receiver's station, in
// the shape protocol.js declares as World.
#pragma once

#include <nlohmann/json.hpp>

#include "host/serve/session_world.h"

namespace host::serve {

nlohmann::json world_json(const WorldView& view);
nlohmann::json targets_json(const FlightTargets& targets);

}  // namespace host::serve
