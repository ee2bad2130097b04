/*
 * Turns a WorldSnapshot into one JSON object for the page. The lists are built first, with small
 * helpers giving points and navaids one shape throughout, and are then set into the object beside
 * the aircraft's state.
 */
#include "host/world/world_snapshot.h"

#include <nlohmann/json.hpp>

namespace host::world {
namespace {

using json = nlohmann::json;

// Latitude comes first, and a reader depends on that order, as the pair carries no names.
json point(const geo::LatLon& p) { return json::array({p.lat, p.lon}); }

json navaid_json(const SnapshotNavaid& n) {
    return {{"ident", n.ident}, {"name", n.name}, {"kind", n.kind}, {"lat", n.lat},
            {"lon", n.lon},     {"khz", n.khz},   {"range_nm", n.range_nm}};
}

}  // namespace

std::string snapshot_json(const WorldSnapshot& s) {
    // Started as arrays because a default json is null: an empty list then reads [] and not null.
    json track = json::array(), route = json::array(), near = json::array(), tuned = json::array();
    for (const geo::LatLon& p : s.track) track.push_back(point(p));
    for (const geo::LatLon& p : s.route) route.push_back(point(p));
    for (const SnapshotNavaid& n : s.near) near.push_back(navaid_json(n));
    // A receiver that hears nothing keeps its entry, with a null station.
    for (const SnapshotStation& t : s.tuned)
        tuned.push_back({{"receiver", t.receiver},
                         {"khz", t.khz},
                         {"station", t.station ? navaid_json(*t.station) : json(nullptr)},
                         {"distance_nm", t.distance_nm},
                         {"bearing", t.bearing},
                         {"reach_nm", t.reach_nm}});
    const AircraftState& a = s.aircraft;
    json j = {{"world", s.world},
              {"ticks", s.ticks},
              {"aircraft",
               {{"lat", a.at.lat}, {"lon", a.at.lon}, {"alt_ft", a.alt_ft}, {"heading", a.heading},
                {"gs_kt", a.gs_kt}, {"climb_fpm", a.climb_fpm}}},
              {"track", track},
              {"route", route},
              {"route_next", s.route_next},
              {"near", near},
              {"tuned", tuned}};
    // Without an indent dump writes a single line. It throws on a string that is not valid UTF-8.
    return j.dump();
}

}  // namespace host::world
