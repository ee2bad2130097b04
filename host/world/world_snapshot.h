// What the page shows of the world: the aircraft, its track flown, the route, the navaids near
// and the stations each receiver is tuned to with their reach. Plain data, and its JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/world/aircraft.h"
#include "host/world/navaid.h"

namespace host::world {

struct SnapshotNavaid {
    std::string ident, name, kind;
    double lat = 0, lon = 0;
    int khz = 0;
    double range_nm = 0;
};

struct SnapshotStation {
    std::string receiver;  // "NAV1", "NAV2", "DME1", "DME2", "ADF"
    int khz = 0;           // tuned to
    std::optional<SnapshotNavaid> station;  // heard; none when nothing on it is in reach
    double distance_nm = 0, bearing = 0, reach_nm = 0;
};

struct WorldSnapshot {
    std::string world;  // the file's name or "demo"
    uint64_t ticks = 0; // ticks flown
    AircraftState aircraft;
    std::vector<geo::LatLon> track;  // the points flown, oldest first, bounded
    std::vector<geo::LatLon> route;
    std::size_t route_next = 0;      // index of the waypoint ahead
    std::vector<SnapshotNavaid> near;
    std::vector<SnapshotStation> tuned;
};

// One JSON object, the fields as named above.
std::string snapshot_json(const WorldSnapshot& s);

}  // namespace host::world
