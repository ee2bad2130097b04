/*
 * Answers which navaids lie near a point, which one a tuned receiver hears and which one an ident
 * names. The constructor takes over the parsed file and fills both indexes with positions in its
 * navaid list; near and tuned use them to pick candidates and then measure true distances, while
 * find scans the whole list. Results point into that list, so they are good only as long as the
 * world is.
 */
#include "host/world/nav_world.h"

#include <algorithm>
#include <cmath>

#include "host/base/ascii_case.h"

namespace host::world {
namespace {

// Latitude 90 and longitude 180 would open a cell of their own; the clamp puts them in the last
// one, 89 and 179.
int lat_cell(double lat) { return std::clamp(static_cast<int>(std::floor(lat)), -90, 89); }
int lon_cell(double lon) { return std::clamp(static_cast<int>(std::floor(lon)), -180, 179); }

bool hears(Receiver r, NavaidKind k) {
    switch (r) {
        case Receiver::nav: return is_nav_station(k);
        case Receiver::dme: return is_dme(k);
        case Receiver::adf: return k == NavaidKind::ndb;
    }
    return false;
}

}  // namespace

// One key per cell: latitude 47, longitude 8 gives 137 * 360 + 188 = 49508.
int64_t NavWorld::cell(int lat, int lon) { return static_cast<int64_t>(lat + 90) * 360 + (lon + 180); }

NavWorld::NavWorld(NavaidFile file) : file_(std::move(file)) {
    for (uint32_t i = 0; i < file_.navaids.size(); ++i) {
        const Navaid& n = file_.navaids[i];
        cells_[cell(lat_cell(n.lat), lon_cell(n.lon))].push_back(i);
        // A navaid with frequency 0 cannot be tuned, but near and find still return it.
        if (n.khz > 0) by_frequency_[n.khz].push_back(i);
    }
}

NavWorld NavWorld::load(const std::string& file_or_demo) {
    if (file_or_demo == "demo") {
        const std::string& text = demo_world_text();
        NavWorld w(parse_navaid_file({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "demo"));
        w.name_ = "demo";
        return w;
    }
    NavWorld w(read_navaid_file(file_or_demo));
    w.name_ = file_or_demo;
    return w;
}

std::vector<const Navaid*> NavWorld::near(geo::LatLon at, double radius_nm, std::size_t max) const {
    double dlat = radius_nm / 60.0;
    int lat_lo = lat_cell(at.lat - dlat), lat_hi = lat_cell(at.lat + dlat);
    // A degree of longitude shrinks with the cosine of the latitude farthest from the equator.
    double far_lat = std::min(89.999, std::max(std::fabs(at.lat - dlat), std::fabs(at.lat + dlat)));
    // For 60 NM around latitude 60, far_lat is 61 and dlon about 2.06 degrees. The 89.999 cap
    // above keeps the cosine from reaching zero.
    double dlon = radius_nm / (60.0 * std::cos(far_lat * 3.14159265358979323846 / 180.0));
    // A circle that touches a pole crosses every longitude.
    bool all_lon = at.lat + dlat >= 90 || at.lat - dlat <= -90 || dlon >= 180;
    int lon_lo = all_lon ? -180 : static_cast<int>(std::floor(at.lon - dlon));
    int lon_hi = all_lon ? 179 : static_cast<int>(std::floor(at.lon + dlon));
    std::vector<std::pair<double, const Navaid*>> found;
    for (int la = lat_lo; la <= lat_hi; ++la)
        for (int lo = lon_lo; lo <= lon_hi; ++lo) {
            // 181 becomes -179 and -181 becomes 179; the second + 360 is there because % keeps the
            // sign of a negative number.
            int wrapped = ((lo + 180) % 360 + 360) % 360 - 180;  // across the antimeridian
            auto it = cells_.find(cell(la, wrapped));
            if (it == cells_.end()) continue;
            for (uint32_t i : it->second) {
                const Navaid& n = file_.navaids[i];
                double d = geo::distance_nm(at, {n.lat, n.lon});
                if (d <= radius_nm) found.push_back({d, &n});
            }
        }
    // Sorting comes before the cut to max, so the farthest are the ones dropped.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Navaid*> out;
    for (std::size_t i = 0; i < found.size() && i < max; ++i) out.push_back(found[i].second);
    return out;
}

std::optional<Reception> NavWorld::tuned(Receiver receiver, int khz, geo::LatLon at, double alt_ft) const {
    auto it = by_frequency_.find(khz);
    if (it == by_frequency_.end()) return std::nullopt;
    std::optional<Reception> best;
    for (uint32_t i : it->second) {
        const Navaid& n = file_.navaids[i];
        if (!hears(receiver, n.kind)) continue;
        geo::LatLon station{n.lat, n.lon};
        double ground = geo::distance_nm(at, station);
        double reach = geo::reach_nm(alt_ft, n.elevation_ft, n.range_nm);
        // Reach is each station's own, so a near one out of reach gives way to a farther one that
        // is heard. At equal distance the earlier in the file stays.
        if (ground > reach || (best && ground >= best->ground_nm)) continue;
        best = Reception{&n, ground, geo::slant_nm(ground, alt_ft, n.elevation_ft), geo::bearing_deg(at, station),
                         geo::bearing_deg(station, at), reach};
    }
    return best;
}

const Navaid* NavWorld::find(const std::string& ident, std::optional<geo::LatLon> near_to) const {
    const Navaid* best = nullptr;
    double best_d = 0;
    for (const Navaid& n : file_.navaids) {
        if (!same_name(n.ident, ident)) continue;
        // Without near_to all distances are 0, so the first match wins unless it is a DME and a
        // later match is not.
        double d = near_to ? geo::distance_nm(*near_to, {n.lat, n.lon}) : 0;
        // A VOR or NDB before the DME of the same place, so a route names the station.
        if (best == nullptr || d < best_d || (d == best_d && is_dme(best->kind) && !is_dme(n.kind))) {
            best = &n;
            best_d = d;
        }
    }
    return best;
}

}  // namespace host::world
