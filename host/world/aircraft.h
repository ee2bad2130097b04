// The aircraft the radios are in: where it is and how it moves, flown by autopilot targets
// (heading, speed, altitude, climb rate), turning at the standard rate. One fly() tick is
// the host's tick, 1/18 s.
#pragma once

#include <cstdint>
#include <optional>

#include "host/world/geo.h"

namespace host::world {

inline constexpr double kTicksPerSecond = 18.0;
inline constexpr double kStandardTurnDegPerSecond = 3.0;
inline constexpr double kAccelerationKtPerSecond = 2.0;

struct AircraftState {
    geo::LatLon at;
    double alt_ft = 3000;
    double heading = 0;    // true, degrees; also the track (no wind)
    double gs_kt = 120;
    double climb_fpm = 0;  // the last tick's vertical speed
};

// What the autopilot holds; a target not set is left as it is.
struct Targets {
    std::optional<double> heading;
    std::optional<double> speed_kt;
    std::optional<double> alt_ft;
    double climb_fpm = 700;  // rate to a new altitude, up or down
};

class Aircraft {
public:
    explicit Aircraft(AircraftState start = {}) : start_(start), state_(start) {}

    const AircraftState& state() const { return state_; }
    Targets& targets() { return targets_; }
    const Targets& targets() const { return targets_; }
    // Moves `ticks` host ticks: turns the short way at the standard rate, speeds up or slows
    // down, climbs or descends, then goes along the great circle of its heading.
    void fly(uint64_t ticks);
    // Puts it where it is without flying (a recorded track's point).
    void place(const AircraftState& s) { state_ = s; }
    // Back to the start, targets cleared.
    void reset();

private:
    void fly_one();
    AircraftState start_;
    AircraftState state_;
    Targets targets_;
};

}  // namespace host::world
