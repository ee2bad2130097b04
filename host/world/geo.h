// Navigation on a sphere of radius 3,440.065 NM: bearings, distances, what a receiver can
// hear and how far a needle swings. Degrees in and out, true north, east positive.
#pragma once

namespace host::world::geo {

inline constexpr double kEarthRadiusNm = 3440.065;
inline constexpr double kFeetPerNm = 6076.12;

struct LatLon {
    double lat = 0, lon = 0;
};

// Angle in [0, 360) and in (-180, 180].
double wrap360(double deg);
double wrap180(double deg);

// Great-circle distance (haversine) and initial bearing from `a` to `b`.
double distance_nm(LatLon a, LatLon b);
double bearing_deg(LatLon a, LatLon b);
// The point `nm` along the great circle leaving `from` on `bearing`.
LatLon destination(LatLon from, double bearing, double nm);

// Line distance from an aircraft at `alt_ft` to a station at `elev_ft`, `ground_nm` apart.
double slant_nm(double ground_nm, double alt_ft, double elev_ft);
// How fast the slant distance shrinks, kt (negative opening): the aircraft's ground speed
// `gs_kt` on `track_deg`, climbing `climb_fpm`, to a station bearing `bearing_deg`.
double closure_kt(double ground_nm, double alt_ft, double elev_ft, double bearing_deg, double track_deg,
                  double gs_kt, double climb_fpm);
// Radio horizon of an aircraft `height_ft` above the station: 1.23 * sqrt(ft) NM.
double line_of_sight_nm(double height_ft);
// What the receiver reaches: the horizon, but never past the station's range.
double reach_nm(double alt_ft, double elev_ft, double range_nm);

// Bearing to the station relative to the nose, [0, 360).
double relative_bearing(double bearing_to_station, double heading);

// A course deviation needle: -127 full left .. 127 full right (fly that way), and whether
// the course leads to the station (TO) or from it.
struct Deviation {
    double needle = 0;
    bool to = false;
};
// A VOR: the aircraft on `radial` (from the station), the OBS on `course`; 10 degrees full scale.
Deviation vor_deviation(double radial, double course);
// A localizer: its front course `course`, the aircraft on `radial` from the antenna; 2.5
// degrees full scale, always TO.
Deviation localizer_deviation(double radial, double course);

}  // namespace host::world::geo
