/*
 * Flies one aircraft through a world of navaids and tells the radios what they receive. The
 * aircraft follows a recorded track, a route through guide_, or its own targets, in that order of
 * precedence. advance_to() turns the host's tick count into whole ticks for fly(), which moves the
 * aircraft and adds to the trail; feed() and snapshot() then listen from wherever it is, with the
 * tuning read from the model, and change nothing in the flight.
 */
#include "host/world/flight.h"

#include <algorithm>
#include <cmath>

#include "host/base/input_error.h"
#include "host/limits.h"

namespace host::world {
namespace {

constexpr uint64_t kTicksPerTrailPoint = 18;  // one a second

AircraftState free_start(const NavWorld& world) {
    AircraftState s;
    const std::vector<Navaid>& all = world.navaids();
    auto vor = std::find_if(all.begin(), all.end(), [](const Navaid& n) { return n.kind == NavaidKind::vor; });
    // Without a VOR the first navaid serves, so the world must hold at least one.
    const Navaid& at = vor != all.end() ? *vor : all.front();
    s.at = {at.lat, at.lon};
    return s;
}

SnapshotNavaid shown(const Navaid& n) {
    return {n.ident, n.name, kind_name(n.kind), n.lat, n.lon, n.khz, n.range_nm};
}

// The distance comes from the caller because receivers measure it differently: slant for NAV,
// along the ground for ADF. Without reception the station stays empty and the numbers 0.
SnapshotStation station(const char* receiver, int khz, const std::optional<Reception>& r, double distance) {
    SnapshotStation s{receiver, khz, std::nullopt, 0, 0, 0};
    if (r) {
        s.station = shown(*r->navaid);
        s.distance_nm = distance;
        s.bearing = r->bearing;
        s.reach_nm = r->reach_nm;
    }
    return s;
}

}  // namespace

Flight::Flight(const FlightPlan& plan) {
    if (!plan.route.empty() && !plan.track.empty()) throw InputError("--route and --track: a flight takes one of them");
    // Loaded before the route, whose file is read against this world.
    auto world = std::make_shared<const NavWorld>(NavWorld::load(plan.world));
    std::optional<Route> route;
    std::optional<FlightTrack> track;
    if (!plan.route.empty()) route = read_route_file(plan.route, *world);
    if (!plan.track.empty()) track = read_flight_track(plan.track);
    *this = Flight(std::move(world), std::move(route), std::move(track));
}

Flight::Flight(std::shared_ptr<const NavWorld> world, std::optional<Route> route, std::optional<FlightTrack> track)
    : world_(std::move(world)), track_(std::move(track)) {
    AircraftState start = free_start(*world_);
    if (route) {
        guide_.emplace(std::move(*route));
        start = guide_->start();
    }
    // Placed after the route so that a track's first point wins.
    if (track_) start = track_state(*track_, 0);
    aircraft_ = Aircraft(start);
    remember();
}

void Flight::advance_to(double tick) {
    if (!std::isfinite(tick)) return;
    if (clock_ && tick > *clock_) {
        // Flooring both ends loses no fractions: 10.6 to 12.2 gives 12 - 10 = 2 ticks, and 10.2 to
        // 10.9 gives none until 11 is passed.
        double ticks = std::min(std::floor(tick) - std::floor(*clock_), static_cast<double>(limits::kTicksFlownPerFrame));
        if (ticks > 0) fly(static_cast<uint64_t>(ticks));
    }
    // Set even when nothing was flown. The first call only starts the clock, a step back restarts
    // it from there, and ticks above the limit are dropped, not caught up later.
    clock_ = tick;
}

void Flight::fly(uint64_t ticks) {
    for (uint64_t i = 0; i < ticks; ++i) {
        ++ticks_;
        if (track_) {
            aircraft_.place(track_state(*track_, static_cast<double>(ticks_) / kTicksPerSecond));
        } else {
            // Steering comes before every single tick, so targets can change in the middle of a
            // long advance.
            if (guide_) guide_->steer(aircraft_);
            aircraft_.fly(1);
        }
        if (ticks_ % kTicksPerTrailPoint == 0) remember();
    }
}

void Flight::remember() {
    trail_.push_back(aircraft_.state().at);
    while (trail_.size() > limits::kTrailPoints) trail_.pop_front();
}

RadioOutputs Flight::feed(model::SimModel& model) const {
    RadioOutputs out = listen(*world_, aircraft_.state(), tuning_of(model));
    for (const auto& [token, value] : model_values(out)) model.feed(token, value);
    return out;
}

void Flight::reset() {
    aircraft_.reset();
    if (guide_) guide_->reset();
    ticks_ = 0;
    // With no clock the next advance_to() flies nothing, whatever tick it brings.
    clock_.reset();
    trail_.clear();
    // After the aircraft is back and the trail empty, so the trail begins at the start point, as
    // it does after construction.
    remember();
}

WorldSnapshot Flight::snapshot(const model::SimModel& model, double near_nm, std::size_t near_max) const {
    WorldSnapshot s;
    s.world = world_->name();
    s.ticks = ticks_;
    s.aircraft = aircraft_.state();
    s.track.assign(trail_.begin(), trail_.end());
    if (guide_) {
        for (const Waypoint& w : guide_->route().waypoints) s.route.push_back(w.at);
        s.route_next = guide_->next();
    }
    for (const Navaid* n : world_->near(s.aircraft.at, near_nm, near_max)) s.near.push_back(shown(*n));
    Tuning t = tuning_of(model);
    // Listens afresh without feeding the model, so taking a snapshot does not disturb the gauges.
    RadioOutputs out = listen(*world_, s.aircraft, t);
    s.tuned = {station("NAV1", t.nav_khz[0], out.nav[0].station, out.nav[0].station ? out.nav[0].station->slant_nm : 0),
               station("NAV2", t.nav_khz[1], out.nav[1].station, out.nav[1].station ? out.nav[1].station->slant_nm : 0),
               station("DME1", t.nav_khz[0], out.dme[0].station, out.dme[0].distance_nm),
               station("DME2", t.nav_khz[1], out.dme[1].station, out.dme[1].distance_nm),
               station("ADF", t.adf_khz, out.adf.station, out.adf.station ? out.adf.station->ground_nm : 0)};
    return s;
}

}  // namespace host::world
