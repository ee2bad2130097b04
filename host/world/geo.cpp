#include "host/world/geo.h"

#include <algorithm>
#include <cmath>

namespace host::world::geo {
namespace {

constexpr double kPi = 3.14159265358979323846;
double rad(double deg) { return deg * kPi / 180.0; }
double deg(double r) { return r * 180.0 / kPi; }

}  // namespace

double wrap360(double d) {
    double w = std::fmod(d, 360.0);
    if (w < 0) w += 360.0;
    return w >= 360.0 ? 0.0 : w;  // -1e-18 wraps to 360.0 in floating point
}

double wrap180(double d) {
    double w = wrap360(d);
    return w > 180.0 ? w - 360.0 : w;
}

double distance_nm(LatLon a, LatLon b) {
    double dlat = rad(b.lat - a.lat), dlon = rad(b.lon - a.lon);
    double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(rad(a.lat)) * std::cos(rad(b.lat)) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * kEarthRadiusNm * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

double bearing_deg(LatLon a, LatLon b) {
    double p1 = rad(a.lat), p2 = rad(b.lat), dlon = rad(b.lon - a.lon);
    // At a pole every way is south (north pole) or north (south pole).
    if (a.lat >= 90.0 - 1e-9) return 180.0;
    if (a.lat <= -90.0 + 1e-9) return 0.0;
    double y = std::sin(dlon) * std::cos(p2);
    double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dlon);
    if (std::fabs(x) < 1e-15 && std::fabs(y) < 1e-15) return 0.0;  // on the spot: north
    return wrap360(deg(std::atan2(y, x)));
}

LatLon destination(LatLon from, double bearing, double nm) {
    double p1 = rad(from.lat), l1 = rad(from.lon), t = rad(bearing), d = nm / kEarthRadiusNm;
    double sp2 = std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(t);
    double p2 = std::asin(std::clamp(sp2, -1.0, 1.0));
    double l2 = l1 + std::atan2(std::sin(t) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * sp2);
    return {deg(p2), wrap180(deg(l2))};
}

double slant_nm(double ground_nm, double alt_ft, double elev_ft) {
    double up = (alt_ft - elev_ft) / kFeetPerNm;
    return std::sqrt(ground_nm * ground_nm + up * up);
}

double closure_kt(double ground_nm, double alt_ft, double elev_ft, double bearing, double track, double gs_kt,
                  double climb_fpm) {
    double slant = slant_nm(ground_nm, alt_ft, elev_ft);
    if (slant < 1e-9) return 0;
    double toward = gs_kt * std::cos(rad(bearing - track));  // ground distance shrinks this fast
    double up_nm = (alt_ft - elev_ft) / kFeetPerNm;
    double climb_kt = climb_fpm * 60.0 / kFeetPerNm;
    // d(slant)/dt = (ground * d(ground)/dt + up * d(up)/dt) / slant
    return (ground_nm * toward - up_nm * climb_kt) / slant;
}

double line_of_sight_nm(double height_ft) { return 1.23 * std::sqrt(std::max(height_ft, 0.0)); }

double reach_nm(double alt_ft, double elev_ft, double range_nm) {
    return std::min(line_of_sight_nm(alt_ft - elev_ft), range_nm);
}

double relative_bearing(double bearing_to_station, double heading) { return wrap360(bearing_to_station - heading); }

namespace {
Deviation needle(double off_deg, double full_scale, bool to) {
    return {std::clamp(off_deg / full_scale * 127.0, -127.0, 127.0), to};
}
}  // namespace

// Off course to the right of it is a needle to the left (fly left): FROM the station the
// course is the radial itself; TO it, the radial opposite.
Deviation vor_deviation(double radial, double course) {
    double from_off = wrap180(radial - course);
    if (std::fabs(from_off) <= 90.0) return needle(-from_off, 10.0, false);
    return needle(wrap180(radial - course - 180.0), 10.0, true);
}

Deviation localizer_deviation(double radial, double course) {
    return needle(wrap180(radial - course - 180.0), 2.5, true);
}

}  // namespace host::world::geo
