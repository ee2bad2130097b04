#include "host/serve/world_json.h"

#include <cmath>

#include "host/limits.h"
#include "host/model/sim_model.h"

namespace host::serve {
namespace {

using nlohmann::json;

// Degrees to a metre or so, other numbers to a tenth: the state is sent 18 times a second, and
// a member that did not change as shown is not sent again.
double degrees(double v) { return std::round(v * 1e5) / 1e5; }
double tenths(double v) { return std::round(v * 10) / 10; }

json aircraft_json(const world::AircraftState& a) {
    return {{"lat", degrees(a.at.lat)},         {"lon", degrees(a.at.lon)},     {"altitude_ft", tenths(a.alt_ft)},
            {"heading", tenths(a.heading)},     {"track", tenths(a.heading)},   {"speed_kt", tenths(a.gs_kt)},
            {"climb_fpm", tenths(a.climb_fpm)}};
}

json path_json(const std::vector<world::geo::LatLon>& track) {
    json path = json::array();
    std::size_t first = track.size() > limits::kWorldPathShown ? track.size() - limits::kWorldPathShown : 0;
    for (std::size_t i = first; i < track.size(); ++i) path.push_back({degrees(track[i].lat), degrees(track[i].lon)});
    return path;
}

json navaids_json(const WorldView& v) {
    json navaids = json::array();
    for (std::size_t i = 0; i < v.snapshot.near.size() && i < limits::kWorldNavaidsShown; ++i) {
        const world::SnapshotNavaid& n = v.snapshot.near[i];
        json course = i < v.course.size() && v.course[i] ? json(tenths(*v.course[i])) : json(nullptr);
        navaids.push_back({{"ident", n.ident}, {"name", n.name},         {"kind", n.kind},
                           {"lat", degrees(n.lat)}, {"lon", degrees(n.lon)}, {"khz", n.khz},
                           {"range_nm", n.range_nm}, {"course", course}});
    }
    return navaids;
}

// NAV1 and NAV2 with their OBS course, the DMEs and the ADF, each with the station it hears.
json receivers_json(const WorldView& v) {
    json receivers = json::array();
    for (const world::SnapshotStation& s : v.snapshot.tuned) {
        int nav = s.receiver == "NAV1" ? 0 : s.receiver == "NAV2" ? 1 : -1;
        json obs = nav >= 0 && v.obs[nav] ? json(tenths(*v.obs[nav])) : json(nullptr);
        json token = nav >= 0 ? json(nav == 0 ? model::world_var::obs1 : model::world_var::obs2) : json(nullptr);
        json station = nullptr;
        if (s.station)
            station = {{"ident", s.station->ident}, {"kind", s.station->kind}, {"lat", degrees(s.station->lat)},
                       {"lon", degrees(s.station->lon)}, {"range_nm", s.station->range_nm},
                       {"distance_nm", tenths(s.distance_nm)}, {"bearing", tenths(s.bearing)},
                       {"reach_nm", tenths(s.reach_nm)}};
        receivers.push_back(
            {{"name", s.receiver}, {"khz", s.khz}, {"obs", obs}, {"obs_token", token}, {"station", station}});
    }
    return receivers;
}

}  // namespace

json targets_json(const FlightTargets& t) {
    return {{"heading", tenths(t.heading)}, {"speed_kt", tenths(t.speed_kt)}, {"altitude_ft", tenths(t.altitude_ft)},
            {"climb_fpm", tenths(t.climb_fpm)}};
}

json world_json(const WorldView& v) {
    json route = json::array();
    for (std::size_t i = 0; i < v.snapshot.route.size(); ++i)
        route.push_back({{"name", i < v.route_names.size() ? v.route_names[i] : std::to_string(i + 1)},
                         {"lat", degrees(v.snapshot.route[i].lat)}, {"lon", degrees(v.snapshot.route[i].lon)}});
    return {{"name", v.snapshot.world},       {"mode", v.lead},      {"aircraft", aircraft_json(v.snapshot.aircraft)},
            {"targets", targets_json(v.targets)}, {"path", path_json(v.snapshot.track)}, {"route", route},
            {"leg", v.snapshot.route_next},   {"navaids", navaids_json(v)}, {"receivers", receivers_json(v)}};
}

}  // namespace host::serve
