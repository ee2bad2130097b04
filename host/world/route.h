// A route file: one waypoint a line, a navaid ident or `lat,lon`, optionally an altitude and
// a speed (`BOKAR 4500 140`, `47.5,8.25 3000`); `#` comments. The aircraft starts at the first
// waypoint, heading for the second, and the route steers it to each in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/world/aircraft.h"
#include "host/world/nav_world.h"

namespace host::world {

struct Waypoint {
    std::string name;  // the ident, or the lat,lon as written
    geo::LatLon at;
    std::optional<double> alt_ft;
    std::optional<double> speed_kt;
};

struct Route {
    std::vector<Waypoint> waypoints;
};

// Throws InputError "FILE:LINE: why" for a line it cannot read or an ident `world` lacks, or
// a route of fewer than two waypoints; HostError when the file cannot be read.
Route parse_route(const std::string& text, const std::string& name, const NavWorld& world);
Route read_route_file(const std::string& path, const NavWorld& world);

// Where a route puts the aircraft at start, and the steering to the next waypoint.
class RouteGuide {
public:
    explicit RouteGuide(Route route) : route_(std::move(route)) {}
    const Route& route() const { return route_; }
    AircraftState start() const;
    // Sets the targets for the waypoint ahead, passing it when within a turn's distance.
    void steer(Aircraft& aircraft);
    std::size_t next() const { return next_; }  // index of the waypoint ahead; size() at the end
    void reset() { next_ = 1; }

private:
    Route route_;
    std::size_t next_ = 1;
};

}  // namespace host::world
