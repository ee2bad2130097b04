// A recorded flight track: CSV with a header `time,lat,lon[,alt]` (seconds, degrees, feet),
// one point a line; heading and speed are derived between points, and the aircraft is put
// where the track says at each tick, in between by interpolation.
#pragma once

#include <string>
#include <vector>

#include "host/world/aircraft.h"

namespace host::world {

struct TrackPoint {
    double time_s = 0;
    geo::LatLon at;
    double alt_ft = 0;
};

struct FlightTrack {
    std::vector<TrackPoint> points;  // time strictly rising
};

// Whether a CSV's header line names a flight track (time,lat,lon and optionally alt, any case
// and spacing), so that one `--track` option can take it or a track of variables.
bool looks_like_flight_track(const std::string& header);

// Throws InputError "FILE:LINE: why" for a line it cannot read, time that does not rise, or
// fewer than two points; HostError when the file cannot be read.
FlightTrack parse_flight_track(const std::string& text, const std::string& name);
FlightTrack read_flight_track(const std::string& path);

// The aircraft `time_s` seconds into the track (held at its ends): place, heading and ground
// speed from the leg it is on, climb likewise.
AircraftState track_state(const FlightTrack& track, double time_s);

}  // namespace host::world
