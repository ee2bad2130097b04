/*
 * Shows the page the aircraft the engine flies and lets it set the autopilot's targets. Reads and
 * changes both go through the engine's Flight under the session's mutex, and a null Flight means
 * there is no world. A change is range-checked first, then takes the lead from a route or track,
 * writes the targets given and logs the ones now in force; reset_locked gives the lead back.
 */
#include "host/serve/session_world.h"

#include <cmath>

#include "host/limits.h"
#include "host/serve/refusal.h"
#include "host/world/flight.h"

namespace host::serve {
namespace {

const char* lead_name(world::Flight::Lead lead) {
    switch (lead) {
        case world::Flight::Lead::route: return "route";
        case world::Flight::Lead::track: return "track";
        case world::Flight::Lead::targets: break;
    }
    return "targets";
}

// A target not set holds what the aircraft does now.
FlightTargets targets_of(const world::Aircraft& aircraft) {
    const world::Targets& t = aircraft.targets();
    const world::AircraftState& s = aircraft.state();
    // Unlike the other three, climb_fpm always has a value in Targets, so it needs no fallback.
    return {t.heading.value_or(s.heading), t.speed_kt.value_or(s.gs_kt), t.alt_ft.value_or(s.alt_ft), t.climb_fpm};
}

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

void check_range(const char* name, const std::optional<double>& value) {
    if (!value) return;
    for (const TargetRange& r : kTargetRanges) {
        // A name that matches no row is let through unchecked, so the names fly passes must be
        // spelled as in kTargetRanges.
        if (std::string_view(r.name) != name) continue;
        // NaN compares false with both bounds, so it needs the isfinite test. Both ends of a range
        // are allowed; a heading of 361 is refused as "target heading 361 is outside 0 to 360".
        if (!std::isfinite(*value) || *value < r.lo || *value > r.hi)
            throw Refusal(Refusal::Reason::bad_input, std::string("target ") + name + " " + number_text(*value) +
                                                          " is outside " + number_text(r.lo) + " to " +
                                                          number_text(r.hi));
    }
}

}  // namespace

bool SessionWorld::flying() const {
    std::lock_guard lock(core_.mutex);
    return core_.engine.flight() != nullptr;
}

std::optional<WorldView> SessionWorld::view() const {
    std::lock_guard lock(core_.mutex);
    return view_locked();
}

std::optional<WorldView> SessionWorld::view_locked() const {
    const world::Flight* flight = core_.engine.flight();
    if (!flight) return std::nullopt;
    const model::SimModel& model = core_.model();
    WorldView v{flight->snapshot(model, limits::kWorldNavaidsWithinNm, limits::kWorldNavaidsShown), lead_name(flight->lead()), targets_of(flight->aircraft()), {}, {}, {}};
    v.route_names = flight->route_names();
    for (const world::SnapshotNavaid& n : v.snapshot.near) {
        const world::Navaid* found = flight->world().find(n.ident, world::geo::LatLon{n.lat, n.lon});
        bool localizer = found && world::is_localizer(found->kind);
        // Pushes an entry for each navaid, empty ones included, so that course[i] keeps belonging
        // to snapshot.near[i].
        v.course.push_back(localizer ? std::optional(found->value) : std::nullopt);
    }
    const uint32_t obs[2] = {model::world_var::obs1, model::world_var::obs2};
    for (int i = 0; i < 2; ++i)
        if (auto value = model.value(obs[i])) v.obs[i] = value->number;
    return v;
}

FlightTargets SessionWorld::fly(const TargetChange& change) {
    // All four are checked before anything is written, so one bad value leaves the lead and the
    // other targets as they were.
    check_range("heading", change.heading);
    check_range("speed_kt", change.speed_kt);
    check_range("altitude_ft", change.altitude_ft);
    check_range("climb_fpm", change.climb_fpm);
    std::lock_guard lock(core_.mutex);
    world::Flight* flight = core_.engine.flight();
    if (!flight)
        throw Refusal(Refusal::Reason::not_found, "no world to fly: the server was started without --world");
    // Read before take_targets, which makes the targets lead; it picks the log's wording.
    bool took = flight->lead() != world::Flight::Lead::targets;
    flight->take_targets();
    world::Targets& t = flight->aircraft().targets();
    // 360 is in range and wraps to 0, so a heading set here stays below 360.
    if (change.heading) t.heading = std::fmod(*change.heading, 360.0);
    if (change.speed_kt) t.speed_kt = change.speed_kt;
    if (change.altitude_ft) t.alt_ft = change.altitude_ft;
    if (change.climb_fpm) t.climb_fpm = *change.climb_fpm;
    FlightTargets now = targets_of(flight->aircraft());
    core_.add_log_locked("page", std::string(took ? "the page flies the aircraft: " : "flight targets: ") +
                                     "heading " + number_text(now.heading) + ", " + number_text(now.speed_kt) +
                                     " kt, " + number_text(now.altitude_ft) + " ft at " +
                                     number_text(now.climb_fpm) + " ft/min");
    return now;
}

void SessionWorld::reset_locked() {
    if (world::Flight* flight = core_.engine.flight()) flight->reset();
}

}  // namespace host::serve
