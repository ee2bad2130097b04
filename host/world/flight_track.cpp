/*
 * Reads a recorded flight from comma-separated text and works out the aircraft's state at a given
 * second of it. The parser takes the first line that is neither blank nor a # comment as the
 * header and holds the later ones to its column count. The first bad line refuses the whole track,
 * so a parsed track has at least two points with strictly rising times, which track_state needs
 * for its divisions.
 */
#include "host/world/flight_track.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "host/base/ascii_case.h"
#include "host/base/bounded_file.h"
#include "host/base/input_error.h"
#include "host/base/printable.h"
#include "host/limits.h"

namespace host::world {
namespace {

std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        std::size_t b = cell.find_first_not_of(" \t\r"), e = cell.find_last_not_of(" \t\r");
        out.push_back(b == std::string::npos ? std::string() : cell.substr(b, e - b + 1));
    }
    // getline gives no cell after a trailing comma, so "1,2," would count as two columns; the
    // empty third is added here.
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

// from_chars takes no leading plus, so one is stepped over. The cell must be used up to its end,
// so "12x" fails, and isfinite refuses the inf and nan that from_chars reads.
bool number(const std::string& f, double& v) {
    const char* b = f.data() + (f.size() > 1 && f[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(b, f.data() + f.size(), v);
    return !f.empty() && ec == std::errc() && p == f.data() + f.size() && std::isfinite(v);
}

}  // namespace

bool looks_like_flight_track(const std::string& header) {
    std::vector<std::string> c = columns(header);
    static const char* kNames[] = {"time", "lat", "lon", "alt"};
    // This comes first because i indexes the four names below.
    if (c.size() != 3 && c.size() != 4) return false;
    for (std::size_t i = 0; i < c.size(); ++i)
        if (!same_name(c[i], kNames[i])) return false;
    return true;
}

FlightTrack parse_flight_track(const std::string& text, const std::string& name) {
    std::string where = printable(name, limits::kQuotedBytes * 4);
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    auto bad = [&](const std::string& why) { return InputError(where + ":" + std::to_string(line_no) + ": " + why); };
    std::size_t width = 0;
    FlightTrack track;
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
        if (width == 0) {
            if (!looks_like_flight_track(line))
                throw bad("the header is not time,lat,lon[,alt]; hint: a flight track's first line names its columns");
            width = columns(line).size();
            continue;
        }
        std::vector<std::string> c = columns(line);
        if (c.size() != width) throw bad(std::to_string(c.size()) + " columns, the header has " + std::to_string(width));
        TrackPoint p;
        if (!number(c[0], p.time_s) || p.time_s < 0) throw bad("time \"" + printable(c[0]) + "\" is not seconds from 0");
        if (!number(c[1], p.at.lat) || std::fabs(p.at.lat) > 90) throw bad("lat \"" + printable(c[1]) + "\" is not degrees of -90 .. 90");
        if (!number(c[2], p.at.lon) || std::fabs(p.at.lon) > 180) throw bad("lon \"" + printable(c[2]) + "\" is not degrees of -180 .. 180");
        // With three columns there is no c[3], so the width test must come first; the altitude
        // then stays 0.
        if (width == 4 && (!number(c[3], p.alt_ft) || p.alt_ft < -1000 || p.alt_ft > 60000))
            throw bad("alt \"" + printable(c[3]) + "\" is not feet of -1000 .. 60000");
        // Equal times are refused too, as track_state divides by the time between neighbours.
        if (!track.points.empty() && p.time_s <= track.points.back().time_s)
            throw bad("time " + printable(c[0]) + " does not come after the line before's");
        if (track.points.size() >= limits::kFlightTrackPoints)
            throw bad("more than " + std::to_string(limits::kFlightTrackPoints) + " points");
        track.points.push_back(p);
    }
    if (width == 0) throw bad("no header; hint: time,lat,lon[,alt]");
    if (track.points.size() < 2) throw bad("a flight track needs two points at least");
    return track;
}

FlightTrack read_flight_track(const std::string& path) {
    std::vector<uint8_t> bytes = read_bounded_file(path, limits::kFlightTrackFileBytes, "flight track");
    return parse_flight_track(std::string(bytes.begin(), bytes.end()), path);
}

AircraftState track_state(const FlightTrack& track, double t) {
    const std::vector<TrackPoint>& p = track.points;
    t = std::clamp(t, p.front().time_s, p.back().time_s);
    auto after = std::upper_bound(p.begin(), p.end(), t, [](double v, const TrackPoint& q) { return v < q.time_s; });
    // The leg ends at the first point later than t. With times 0, 10, 20, t = 10 gives i = 2 and f
    // = 0; t = 20 finds no later point, and the cap keeps i = 2 with f = 1.
    std::size_t i = std::min<std::size_t>(std::max<std::ptrdiff_t>(after - p.begin(), 1), p.size() - 1);
    const TrackPoint& a = p[i - 1];
    const TrackPoint& b = p[i];
    double dt = b.time_s - a.time_s, f = (t - a.time_s) / dt;
    double leg = geo::distance_nm(a.at, b.at);
    double heading = geo::bearing_deg(a.at, b.at);
    AircraftState s;
    // Two points at one place make no leg to travel, so the aircraft stays at a.
    s.at = leg > 0 ? geo::destination(a.at, heading, leg * f) : a.at;
    s.alt_ft = a.alt_ft + (b.alt_ft - a.alt_ft) * f;
    s.heading = heading;
    // 1 NM and 100 ft in 30 s give 120 kt and, below, 200 fpm.
    s.gs_kt = leg / dt * 3600.0;
    s.climb_fpm = (b.alt_ft - a.alt_ft) / dt * 60.0;
    return s;
}

}  // namespace host::world
