// `serve --world`: the flight the engine flies before each frame, as the page sees and steers
// it. What the page is shown of it, copied out under the lock, and the autopilot's targets the
// page sets, each checked against its range here. Locked as session_core.h says.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/serve/session_core.h"
#include "host/world/world_snapshot.h"

namespace host::serve {

// The autopilot's targets in the page's units; a target left unset holds what the aircraft does.
struct FlightTargets {
    double heading = 0, speed_kt = 0, altitude_ft = 0, climb_fpm = 0;
};

// A target's name in posts and its range, which a post outside of is refused.
struct TargetRange {
    const char* name;
    double lo, hi;
    double FlightTargets::*field;
};
inline constexpr TargetRange kTargetRanges[] = {
    {"heading", 0, 360, &FlightTargets::heading},
    {"speed_kt", 0, 600, &FlightTargets::speed_kt},
    {"altitude_ft", -1000, 60000, &FlightTargets::altitude_ft},
    {"climb_fpm", 0, 6000, &FlightTargets::climb_fpm},
};

struct WorldView {
    world::WorldSnapshot snapshot;
    std::string lead;  // "targets", "route" or "track": what steers the aircraft
    FlightTargets targets;
    std::vector<std::string> route_names;     // beside snapshot.route
    std::vector<std::optional<double>> course;  // beside snapshot.near: a localizer's course
    std::optional<double> obs[2];               // NAV1, NAV2 OBS courses
};

// A post's targets, each given or not.
struct TargetChange {
    std::optional<double> heading, speed_kt, altitude_ft, climb_fpm;
};

class SessionWorld {
public:
    explicit SessionWorld(SessionCore& core) : core_(core) {}

    bool flying() const;
    // Nothing without --world.
    std::optional<WorldView> view() const;
    std::optional<WorldView> view_locked() const;
    // The targets lead from now on (a route or track lets go of the aircraft until a reset);
    // returns them as they then stand. Throws Refusal without a world, or for a target outside
    // its range (kTargetRanges).
    FlightTargets fly(const TargetChange& change);
    // The aircraft back to its start, its route or track leading again.
    void reset_locked();

private:
    SessionCore& core_;
};

}  // namespace host::serve
