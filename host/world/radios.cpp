/*
 * Turns the aircraft's state and the radio settings into instrument readings, and those into
 * numbers for the model. tuning_of takes the settings from the model, listen looks up a station
 * per receiver and works out its readings, and model_values flattens them into token and value
 * pairs. None of the three keeps state between calls. Rounding waits for model_values, so
 * RadioOutputs holds the values at full precision.
 */
#include "host/world/radios.h"

#include <cmath>

namespace host::world {
namespace {

// 1852 metres to the nautical mile, 3600 seconds to the hour: 140 kt gives about 72.02 m/s.
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

// What the model publishes is what a script's log says: two decimals, so that a replay of the
// log gives the gauges the very numbers the world gave them.
double logged(double v) { return std::round(v * 100.0) / 100.0; }

// A token without a value reads as 0, so an OBS not yet published counts as course 0.
double model_number(const model::SimModel& m, uint32_t token) {
    std::optional<model::HostValue> v = m.value(token);
    return v ? v->number : 0.0;
}

}  // namespace

Tuning tuning_of(const model::SimModel& m) {
    Tuning t;
    t.nav_khz[0] = m.active_khz(model::Radio::nav1);
    t.nav_khz[1] = m.active_khz(model::Radio::nav2);
    // Integer division drops the tenth: 3505 becomes 350 kHz, so the tenths do not change which
    // station is looked up.
    t.adf_khz = m.adf_tenths() / 10;
    t.obs[0] = model_number(m, model::world_var::obs1);
    t.obs[1] = model_number(m, model::world_var::obs2);
    return t;
}

RadioOutputs listen(const NavWorld& world, const AircraftState& a, const Tuning& tuning) {
    RadioOutputs out;
    for (int i = 0; i < 2; ++i) {
        NavReading& nav = out.nav[i];
        // Without a station the bearing and the needle keep their zero defaults.
        nav.station = world.tuned(Receiver::nav, tuning.nav_khz[i], a.at, a.alt_ft);
        if (nav.station) {
            const Navaid& n = *nav.station->navaid;
            nav.relative_bearing = geo::relative_bearing(nav.station->bearing, a.heading);
            // A VOR's radials are magnetic by its slaved variation (east positive); a
            // localizer's course is true, and the OBS does not move it.
            nav.cdi = is_localizer(n.kind) ? geo::localizer_deviation(nav.station->radial, n.value)
                                           : geo::vor_deviation(geo::wrap360(nav.station->radial - n.value), tuning.obs[i]);
        }
        // Looked up on the NAV's frequency but apart from the NAV station, so either can be heard
        // without the other.
        DmeReading& dme = out.dme[i];
        dme.station = world.tuned(Receiver::dme, tuning.nav_khz[i], a.at, a.alt_ft);
        if (dme.station) {
            const Reception& r = *dme.station;
            // Close in, the bias can exceed the slant range: 0.1 NM less a bias of 0.3 reads 0,
            // not -0.2.
            dme.distance_nm = std::max(r.slant_nm - r.navaid->value, 0.0);
            dme.speed_kt = std::fabs(geo::closure_kt(r.ground_nm, a.alt_ft, r.navaid->elevation_ft, r.bearing, a.heading,
                                                     a.gs_kt, a.climb_fpm));
        }
    }
    out.adf.station = world.tuned(Receiver::adf, tuning.adf_khz, a.at, a.alt_ft);
    if (out.adf.station) out.adf.relative_bearing = geo::relative_bearing(out.adf.station->bearing, a.heading);
    out.heading = a.heading;
    out.ground_speed_ms = a.gs_kt * kMetresPerSecondPerKnot;
    // Below 1 kt the minutes stay 0, which also keeps the division away from zero. 12 NM at 120 kt
    // gives 6 minutes.
    if (out.dme[0].station && a.gs_kt >= 1.0) out.minutes = out.dme[0].distance_nm / a.gs_kt * 60.0;
    return out;
}

std::vector<std::pair<uint32_t, double>> model_values(const RadioOutputs& o) {
    namespace V = sim::var;
    // The signal flags tell a station dead ahead, bearing 0, from no station, which also leaves 0.
    auto flag = [](bool b) { return b ? 1.0 : 0.0; };
    std::vector<std::pair<uint32_t, double>> v = {
        {V::nav1_signal, flag(o.nav[0].station.has_value())},
        {V::nav2_signal, flag(o.nav[1].station.has_value())},
        {V::nav1_bearing, o.nav[0].relative_bearing},
        {V::nav2_bearing, o.nav[1].relative_bearing},
        {V::cdi1_deflection, o.nav[0].cdi.needle},
        {V::cdi2_deflection, o.nav[1].cdi.needle},
        {V::dme1_distance, o.dme[0].distance_nm},
        {V::dme1_speed, o.dme[0].speed_kt},
        {V::dme2_distance, o.dme[1].distance_nm},
        {V::dme2_speed, o.dme[1].speed_kt},
        {V::minutes, o.minutes},
        {V::heading, o.heading},
        {V::ground_speed, o.ground_speed_ms},
        {V::adf_signal, flag(o.adf.station.has_value())},
        {model::world_var::adf_bearing, o.adf.relative_bearing},
    };
    for (auto& [token, value] : v) {
        value = logged(value);
        // 359.996 rounds to 360.00, which is 0 on a compass.
        if ((token == V::nav1_bearing || token == V::nav2_bearing || token == V::heading ||
             token == model::world_var::adf_bearing) && value >= 360.0)
            value = 0.0;
    }
    return v;
}

}  // namespace host::world
