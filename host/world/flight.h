// A flight through the world: the aircraft, what steers it (a route, a recorded track or its
// own targets), the track it leaves, and the radios' answers it gives the model. The engine
// holds one when `--world` is given and flies it to the model's tick before each frame.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host/model/sim_model.h"
#include "host/world/aircraft.h"
#include "host/world/flight_track.h"
#include "host/world/nav_world.h"
#include "host/world/radios.h"
#include "host/world/route.h"
#include "host/world/world_snapshot.h"

namespace host::world {

// What `--world`, `--route` and `--track` say.
struct FlightPlan {
    std::string world = "demo";  // a nav.dat file or "demo"
    std::string route;           // a route file, or none
    std::string track;           // a flight track file, or none
};

class Flight {
public:
    // Loads what the plan names (the readers' errors). Without a route or a track the
    // aircraft starts over the world's first VOR, heading north at 3000 ft and 120 kt.
    explicit Flight(const FlightPlan& plan);
    Flight(std::shared_ptr<const NavWorld> world, std::optional<Route> route, std::optional<FlightTrack> track);

    // Flies to the model's tick `tick`: the first call only sets where the clock stands; a
    // clock set back flies nothing.
    void advance_to(double tick);
    // Flies `ticks` more.
    void fly(uint64_t ticks);
    // The radios' answers for the model's tuning, given to its world rows.
    RadioOutputs feed(model::SimModel& model) const;
    // Back to the start: the aircraft, the route's first leg, the track flown.
    void reset();

    WorldSnapshot snapshot(const model::SimModel& model, double near_nm = 60, std::size_t near_max = 40) const;

    const NavWorld& world() const { return *world_; }
    Aircraft& aircraft() { return aircraft_; }
    const Aircraft& aircraft() const { return aircraft_; }
    uint64_t ticks() const { return ticks_; }

private:
    void remember();
    std::shared_ptr<const NavWorld> world_;
    std::optional<RouteGuide> guide_;
    std::optional<FlightTrack> track_;
    Aircraft aircraft_;
    std::optional<double> clock_;  // the model tick last flown to
    uint64_t ticks_ = 0;
    std::deque<geo::LatLon> trail_;
};

}  // namespace host::world
