/*
 * Reads a route from text and steers an aircraft along it. parse_route checks each line and
 * resolves its place to a position, either directly from coordinates or through the world's
 * navaids. RouteGuide then gives the starting state from the first two waypoints, and each call of
 * steer moves its index past the waypoints reached and sets the aircraft's targets for the one
 * ahead. The index only grows until reset puts it back to 1.
 */
#include "host/world/route.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "host/base/bounded_file.h"
#include "host/base/input_error.h"
#include "host/base/printable.h"
#include "host/limits.h"

namespace host::world {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The whole field must be a finite number: trailing characters fail the end test, and "inf" or
// "nan", which from_chars accepts, fail isfinite. from_chars takes no leading plus, hence the
// skip; a lone "+" is left in place and refused.
bool number(const std::string& f, double& v) {
    const char* b = f.data() + (f.size() > 1 && f[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(b, f.data() + f.size(), v);
    return !f.empty() && ec == std::errc() && p == f.data() + f.size() && std::isfinite(v);
}

}  // namespace

Route parse_route(const std::string& text, const std::string& name, const NavWorld& world) {
    Route route;
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    std::string where = printable(name, limits::kQuotedBytes * 4);
    while (std::getline(in, line)) {
        ++line_no;
        auto bad = [&](const std::string& why) {
            return InputError(where + ":" + std::to_string(line_no) + ": " + why);
        };
        // Cut before the split, so a line holding only a comment yields no place and is skipped
        // like a blank one, yet still counts in line_no.
        if (std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        std::string place, alt, speed, extra;
        if (!(fields >> place)) continue;
        fields >> alt >> speed >> extra;
        if (!extra.empty()) throw bad("more than a waypoint, an altitude and a speed; hint: IDENT|LAT,LON [FT] [KT]");
        if (route.waypoints.size() >= limits::kRouteWaypoints)
            throw bad("more than " + std::to_string(limits::kRouteWaypoints) + " waypoints");
        Waypoint w;
        w.name = place;
        // A comma makes the place a position. The split is at the first one, so a second comma
        // ends up in the longitude, which number then refuses.
        if (std::size_t comma = place.find(','); comma != std::string::npos) {
            double lat = 0, lon = 0;
            if (!number(place.substr(0, comma), lat) || !number(place.substr(comma + 1), lon) || lat < -90 ||
                lat > 90 || lon < -180 || lon > 180)
                throw bad("\"" + printable(place) + "\" is not LAT,LON in degrees (-90 .. 90, -180 .. 180)");
            w.at = {lat, lon};
        } else {
            std::optional<geo::LatLon> last;
            // The search gets the previous waypoint's position as its reference; the first
            // waypoint has none to give.
            if (!route.waypoints.empty()) last = route.waypoints.back().at;
            const Navaid* n = world.find(place, last);
            if (n == nullptr)
                throw bad("no navaid \"" + printable(place) + "\" in " + printable(world.name()) +
                          "; hint: an ident of the world, or LAT,LON");
            w.at = {n->lat, n->lon};
        }
        double v = 0;
        // A field left out leaves the optional empty, which start and steer take as "no change".
        if (!alt.empty()) {
            if (!number(alt, v) || v < -1000 || v > 60000) throw bad("altitude \"" + printable(alt) + "\" is not feet of -1000 .. 60000");
            w.alt_ft = v;
        }
        if (!speed.empty()) {
            if (!number(speed, v) || v < 0 || v > 999) throw bad("speed \"" + printable(speed) + "\" is not knots of 0 .. 999");
            w.speed_kt = v;
        }
        route.waypoints.push_back(std::move(w));
    }
    // RouteGuide::start reads waypoints 0 and 1 without a check and relies on this minimum.
    if (route.waypoints.size() < 2)
        throw InputError(where + ":" + std::to_string(line_no) + ": a route needs two waypoints at least, it has " +
                         std::to_string(route.waypoints.size()));
    return route;
}

Route read_route_file(const std::string& path, const NavWorld& world) {
    std::vector<uint8_t> bytes = read_bounded_file(path, limits::kRouteFileBytes, "route file");
    return parse_route(std::string(bytes.begin(), bytes.end()), path, world);
}

AircraftState RouteGuide::start() const {
    const Waypoint& first = route_.waypoints[0];
    AircraftState s;
    s.at = first.at;
    s.heading = geo::bearing_deg(first.at, route_.waypoints[1].at);
    if (first.alt_ft) s.alt_ft = *first.alt_ft;
    if (first.speed_kt) s.gs_kt = *first.speed_kt;
    return s;
}

// A waypoint is passed within a standard-rate turn's radius of it (gs / 60 pi NM), or when it
// falls behind the wing within twice that.
void RouteGuide::steer(Aircraft& aircraft) {
    const AircraftState& s = aircraft.state();
    // A loop, so that several waypoints close together can be passed in one call.
    while (next_ < route_.waypoints.size()) {
        const Waypoint& w = route_.waypoints[next_];
        double d = geo::distance_nm(s.at, w.at);
        // At 120 kt the radius is about 0.64 NM. The floor of 0.05 lets a very slow aircraft still
        // pass a waypoint.
        double radius = std::max(s.gs_kt / (60.0 * kPi), 0.05);
        double off = std::fabs(geo::wrap180(geo::bearing_deg(s.at, w.at) - s.heading));
        // At 120 kt, a waypoint 1 NM off is passed when it lies 100 degrees from the nose, but not
        // when it is dead ahead.
        if (d > radius && !(off > 90 && d < 2 * radius)) break;
        ++next_;
    }
    if (next_ >= route_.waypoints.size()) return;  // the last passed: fly on as it goes
    const Waypoint& w = route_.waypoints[next_];
    Targets& t = aircraft.targets();
    // Worked out afresh on each call, so the heading follows the aircraft's drift from the
    // straight line. A waypoint without altitude or speed leaves the earlier targets in force.
    t.heading = geo::bearing_deg(s.at, w.at);
    if (w.alt_ft) t.alt_ft = *w.alt_ft;
    if (w.speed_kt) t.speed_kt = *w.speed_kt;
}

}  // namespace host::world
