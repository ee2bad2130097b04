/*
 * Moves the aircraft one tick at a time towards whichever targets are set. Within a tick, heading,
 * speed and altitude change first, and the position then follows from the new heading and speed.
 */
#include "host/world/aircraft.h"

#include <algorithm>
#include <cmath>

namespace host::world {
namespace {

constexpr double kDt = 1.0 / kTicksPerSecond;

double toward(double now, double target, double step) {
    // Landing exactly on the target stops it from swinging around it.
    if (std::fabs(target - now) <= step) return target;
    return now + (target > now ? step : -step);
}

}  // namespace

void Aircraft::fly(uint64_t ticks) {
    for (uint64_t i = 0; i < ticks; ++i) fly_one();
}

void Aircraft::fly_one() {
    AircraftState& s = state_;
    if (targets_.heading) {
        // From 350 to 10 the offset is +20, flown at 1/6 degree a tick.
        double off = geo::wrap180(*targets_.heading - s.heading);
        double turn = std::clamp(off, -kStandardTurnDegPerSecond * kDt, kStandardTurnDegPerSecond * kDt);
        s.heading = geo::wrap360(s.heading + turn);
    }
    if (targets_.speed_kt) s.gs_kt = toward(s.gs_kt, std::max(*targets_.speed_kt, 0.0), kAccelerationKtPerSecond * kDt);
    s.climb_fpm = 0;
    if (targets_.alt_ft) {
        double rate = std::fabs(targets_.climb_fpm);
        double before = s.alt_ft;
        s.alt_ft = toward(s.alt_ft, *targets_.alt_ft, rate / 60.0 * kDt);
        // Taken from the height really gained, so it shrinks on the levelling tick.
        s.climb_fpm = (s.alt_ft - before) / kDt * 60.0;
    }
    if (s.gs_kt > 0) s.at = geo::destination(s.at, s.heading, s.gs_kt * kDt / 3600.0);
}

void Aircraft::reset() {
    state_ = start_;
    targets_ = {};
}

}  // namespace host::world
