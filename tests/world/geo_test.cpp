// The sphere's navigation against hand-worked values and against independent formulas: the
// spherical law of cosines and unit vectors for distance and bearing.
#include <gtest/gtest.h>

#include <cmath>

#include "host/world/geo.h"

namespace host::world::geo {
namespace {

constexpr double kPi = 3.14159265358979323846;
double rad(double d) { return d * kPi / 180; }

// A point or direction in space with the sphere's centre as origin. The reference formulas work on
// these, so they share no trigonometry of latitude and longitude differences with the code they
// check.
struct Vec {
    double x, y, z;
};
// x points to latitude 0, longitude 0, y to longitude 90 east and z to the north pole. The result
// has length 1, which the cross and dot products below rely on.
Vec unit(LatLon p) { return {std::cos(rad(p.lat)) * std::cos(rad(p.lon)), std::cos(rad(p.lat)) * std::sin(rad(p.lon)), std::sin(rad(p.lat))}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

double law_of_cosines_nm(LatLon a, LatLon b) {
    double c = std::sin(rad(a.lat)) * std::sin(rad(b.lat)) +
               std::cos(rad(a.lat)) * std::cos(rad(b.lat)) * std::cos(rad(b.lon - a.lon));
    // For equal or opposite points rounding can push c just past 1 or -1, where acos gives NaN.
    // The clamp keeps it in acos's domain.
    return kEarthRadiusNm * std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
}
// The cross product's length is the sine of the angle between the points and the dot product its
// cosine. atan2 of the two stays accurate for very short and nearly antipodal distances, where
// acos or asin alone loses digits, so this formula can be held to 1e-6 for every pair.
double vector_nm(LatLon a, LatLon b) {
    Vec u = unit(a), v = unit(b);
    return kEarthRadiusNm * std::atan2(norm(cross(u, v)), dot(u, v));
}
// The bearing as the angle between the local north and the great circle's plane.
double vector_bearing(LatLon a, LatLon b) {
    Vec u = unit(a), v = unit(b);
    // North and east are unit vectors tangent to the sphere at a. At a pole they depend on the
    // longitude given for it, so a bearing there is a matter of convention.
    Vec north = {-std::sin(rad(a.lat)) * std::cos(rad(a.lon)), -std::sin(rad(a.lat)) * std::sin(rad(a.lon)), std::cos(rad(a.lat))};
    Vec east = {-std::sin(rad(a.lon)), std::cos(rad(a.lon)), 0};
    // (u x v) x u equals v - u(u.v): what is left of v once its part along u is removed. That is
    // the direction in which the great circle leaves a.
    Vec dir = cross(cross(u, v), u);
    // With east as the first argument and north as the second, atan2 counts clockwise from north,
    // as a compass does. It gives -180 .. 180, so west comes out as -90 and is moved to 270.
    double deg = std::atan2(dot(dir, east), dot(dir, north)) * 180 / kPi;
    return deg < 0 ? deg + 360 : deg;
}

// One row of the table. The fixture below hands it to the test as its parameter, and what names
// the row in a failure.
struct Pair {
    const char* what;
    LatLon a, b;
};

class GeoPairs : public ::testing::TestWithParam<Pair> {};

TEST_P(GeoPairs, DistanceAndBearingAgreeWithTheIndependentFormulas) {
    const Pair& p = GetParam();
    double d = distance_nm(p.a, p.b);
    EXPECT_NEAR(d, vector_nm(p.a, p.b), 1e-6) << p.what;
    if (d > 1.0) EXPECT_NEAR(d, law_of_cosines_nm(p.a, p.b), 1e-3) << p.what;  // cosines lose short ones
    // Starts within 0.1 degrees of a pole would be left out, as bearings there swing with tiny
    // changes of position. The difference goes through wrap180 so that 359.9999999 against 0
    // counts as almost equal and not as a full turn.
    if (std::fabs(p.a.lat) < 89.9)
        EXPECT_NEAR(std::fabs(wrap180(bearing_deg(p.a, p.b) - vector_bearing(p.a, p.b))), 0.0, 1e-6) << p.what;
    // Going that far on that bearing arrives.
    EXPECT_NEAR(distance_nm(destination(p.a, bearing_deg(p.a, p.b), d), p.b), 0.0, 1e-6) << p.what;
}

// The polar pair lies on opposite meridians, 10 and -170, so its short way leads over the pole:
// 0.5 degrees up and 0.1 down, 0.6 in all.
INSTANTIATE_TEST_SUITE_P(
    Table, GeoPairs,
    ::testing::Values(Pair{"short hop", {45.0, -40.0}, {45.05, -40.02}}, Pair{"across the antimeridian", {10, 179.5}, {10.2, -179.7}},
                      Pair{"towards the north pole", {89.5, 10}, {89.9, -170}}, Pair{"southern", {-33.9, 151.2}, {-37.8, 144.9}},
                      Pair{"a long way", {51.5, -0.1}, {40.6, -73.8}}, Pair{"nearly antipodal", {0, 0}, {0.5, 179}},
                      Pair{"on the equator", {0, 10}, {0, 20}}));

TEST(Geo, HandWorkedDistancesAndBearings) {
    // This ties a degree to kEarthRadiusNm, and the next line pins the number itself. A changed
    // radius would pass here and fail there.
    EXPECT_NEAR(distance_nm({0, 0}, {1, 0}), 2 * kPi * kEarthRadiusNm / 360, 1e-9);  // 60.04 NM a degree
    EXPECT_NEAR(distance_nm({0, 0}, {1, 0}), 60.0405, 1e-4);
    EXPECT_NEAR(distance_nm({0, 0}, {0, 90}), kPi / 2 * kEarthRadiusNm, 1e-6);
    EXPECT_NEAR(distance_nm({90, 0}, {-90, 0}), kPi * kEarthRadiusNm, 1e-6);
    EXPECT_NEAR(distance_nm({0, 179.5}, {0, -179.5}), 60.0405, 1e-4) << "the short way over the antimeridian";
    EXPECT_NEAR(bearing_deg({0, 0}, {1, 0}), 0, 1e-9);
    EXPECT_NEAR(bearing_deg({0, 0}, {0, 1}), 90, 1e-9);
    EXPECT_NEAR(bearing_deg({0, 0}, {-1, 0}), 180, 1e-9);
    EXPECT_NEAR(bearing_deg({0, 0}, {0, -1}), 270, 1e-9);
    EXPECT_NEAR(bearing_deg({0, 179.5}, {0, -179.5}), 90, 1e-9) << "east over the antimeridian";
    EXPECT_NEAR(bearing_deg({0, -179.5}, {0, 179.5}), 270, 1e-9);
    EXPECT_NEAR(bearing_deg({90, 0}, {45, 120}), 180, 1e-9) << "from the north pole every way is south";
    EXPECT_NEAR(bearing_deg({-90, 0}, {45, 120}), 0, 1e-9) << "from the south pole, north";
    EXPECT_NEAR(bearing_deg({45, 120}, {90, 0}), 0, 1e-9);
    // 12.0081 NM is 0.2 degrees of a great circle, so 179.9 + 0.2 = 180.1, which has to come back
    // as -179.9.
    LatLon over = destination({0, 179.9}, 90, 12.0081);
    EXPECT_NEAR(over.lon, -179.9, 1e-3) << "the longitude wraps";
    // The same 0.2 degrees takes 0.1 to reach the pole and 0.1 to descend beyond it. The latitude
    // is 89.9 again but on the opposite meridian, which may be written 180 or -180, hence the fabs
    // in the next check.
    EXPECT_NEAR(destination({89.9, 0}, 0, 12.0081).lat, 89.9, 1e-3) << "over the pole and down the other side";
    EXPECT_NEAR(std::fabs(destination({89.9, 0}, 0, 12.0081).lon), 180, 1e-3);
}

TEST(Geo, AnglesWrap) {
    struct Case {
        double in, w360, w180;
    };
    // wrap360 gives 0 up to but not including 360; wrap180 gives more than -180 up to and
    // including 180, so -180 becomes 180. For -1e-15, adding 360 rounds to exactly 360.0 in a
    // double, which is outside the range; the EXPECT_LT below guards that edge.
    for (Case c : {Case{0, 0, 0}, Case{360, 0, 0}, Case{-1, 359, -1}, Case{181, 181, -179}, Case{180, 180, 180},
                   Case{-180, 180, 180}, Case{725, 5, 5}, Case{-725, 355, -5}, Case{-1e-15, 0, 0}}) {
        EXPECT_NEAR(wrap360(c.in), c.w360, 1e-9) << c.in;
        EXPECT_NEAR(wrap180(c.in), c.w180, 1e-9) << c.in;
        EXPECT_LT(wrap360(c.in), 360.0) << c.in;
    }
    // The first angle less the second, wrapped to 0 .. 360: 10 - 350 = -340, which becomes 20.
    EXPECT_DOUBLE_EQ(relative_bearing(10, 350), 20);
    EXPECT_DOUBLE_EQ(relative_bearing(350, 10), 340);
    EXPECT_DOUBLE_EQ(relative_bearing(90, 90), 0);
}

TEST(Geo, SlantClosureAndLineOfSight) {
    // kFeetPerNm of height is 1 NM, so 10 NM along the ground and 1 NM up give sqrt(10 * 10 + 1 *
    // 1).
    EXPECT_NEAR(slant_nm(10, kFeetPerNm, 0), std::sqrt(101.0), 1e-9);
    EXPECT_NEAR(slant_nm(0, 6076.12 + 500, 500), 1.0, 1e-9) << "overhead, the height is the distance";
    // Level with the station: closing at the ground speed head on, nothing abeam, opening behind.
    EXPECT_NEAR(closure_kt(10, 0, 0, 90, 90, 120, 0), 120, 1e-9);
    EXPECT_NEAR(closure_kt(10, 0, 0, 90, 0, 120, 0), 0, 1e-9);
    EXPECT_NEAR(closure_kt(10, 0, 0, 90, 270, 120, 0), -120, 1e-9);
    // Overhead and climbing: opening at the climb rate (6076.12 ft/min is 60 kt).
    EXPECT_NEAR(closure_kt(0, 6076.12, 0, 0, 0, 120, 6076.12), -60, 1e-9);
    // The horizon is 1.23 times the square root of the height in feet: 1.23 * 100 = 123 NM. A
    // negative height has to be caught before the root, or the result would be NaN.
    EXPECT_NEAR(line_of_sight_nm(10000), 123, 1e-9);
    EXPECT_NEAR(line_of_sight_nm(-50), 0, 1e-9) << "below the station hears nothing";
    // The reach is the smaller of the station's range and the horizon. Here the aircraft is 10000
    // ft above the station, so the horizon of 123 NM exceeds the range of 40; in the next line the
    // horizon is 38.9 NM against a range of 130.
    EXPECT_NEAR(reach_nm(10400, 400, 40), 40, 1e-9) << "the station's range limits";
    EXPECT_NEAR(reach_nm(1000, 0, 130), 1.23 * std::sqrt(1000.0), 1e-9) << "the horizon limits";
}

TEST(Geo, VorAndLocalizerNeedles) {
    struct Case {
        const char* what;
        double radial, course, needle;
        bool to;
    };
    // Full scale is 127 at 10 degrees off course, so 5 degrees give 63.5; positive means the
    // needle is to the right. More than 90 degrees from the course the flag turns to "to" and the
    // offset is taken from the opposite radial: 265 is compared with 270. The abeam rows sit at 89
    // and 91 degrees, either side of that change.
    for (Case c : {Case{"on the radial, outbound", 90, 90, 0, false}, Case{"right of it: fly left", 95, 90, -63.5, false},
                   Case{"left of it: fly right", 85, 90, 63.5, false}, Case{"inbound on the opposite radial", 270, 90, 0, true},
                   Case{"inbound, right of course", 265, 90, -63.5, true}, Case{"past full scale", 120, 90, -127, false},
                   Case{"across north", 355, 5, 127, false}, Case{"across north the other way", 5, 355, -127, false},
                   Case{"abeam: from side", 179, 90, -127, false}, Case{"abeam: to side", 181, 90, -127, true}}) {
        Deviation d = vor_deviation(c.radial, c.course);
        EXPECT_NEAR(d.needle, c.needle, 1e-9) << c.what;
        EXPECT_EQ(d.to, c.to) << c.what;
    }
    // A localizer of course 270, the aircraft east of it on the approach: 2.5 degrees full scale.
    EXPECT_NEAR(localizer_deviation(90, 270).needle, 0, 1e-9);
    // 91.25 as seen from the localizer is south of the centreline, which is left of it when flying
    // west, so the needle goes right: 1.25 / 2.5 * 127 = 63.5.
    EXPECT_NEAR(localizer_deviation(91.25, 270).needle, 63.5, 1e-9);
    EXPECT_NEAR(localizer_deviation(88.75, 270).needle, -63.5, 1e-9);
    EXPECT_NEAR(localizer_deviation(92.5, 270).needle, 127, 1e-9) << "full scale at 2.5 degrees";
    EXPECT_NEAR(localizer_deviation(95, 270).needle, 127, 1e-9);
    // The same 2.5 degrees that peg a localizer move a VOR needle by 2.5 / 10 * 127 = 31.75.
    EXPECT_NEAR(vor_deviation(92.5, 90).needle, -31.75, 1e-9) << "a VOR is four times less sensitive";
}

}  // namespace
}  // namespace host::world::geo
