// Route files: what a line may say, the errors naming FILE:LINE, and the guide flying the aircraft
// past each waypoint in turn.
#include <gtest/gtest.h>

#include "host/base/input_error.h"
#include "host/limits.h"
#include "host/world/route.h"

namespace host::world {
namespace {

// Loaded on first use and shared by the tests in this file. It is const, so no test can change it
// for the next.
const NavWorld& demo() {
    static const NavWorld w = NavWorld::load("demo");
    return w;
}

// Gives back the message of the InputError, or "(read)" when the route parsed, so that a bad line
// wrongly accepted fails the comparison.
std::string refused(const std::string& text) {
    try {
        parse_route(text, "r.txt", demo());
    } catch (const InputError& e) {
        return e.what();
    }
    return "(read)";
}

TEST(Route, ReadsIdentsAndPointsWithAltitudeAndSpeed) {
    // Comments, blank lines and leading blanks give no waypoint. The ident matches in any case but
    // is kept as typed, while its position comes from the demo world. A plus sign before a
    // latitude is allowed.
    Route r = parse_route("# a comment\n  ksv 4500 140   # trailing\n\n45.5,-40.25\n+45,-39.5 3000\n", "r.txt", demo());
    ASSERT_EQ(r.waypoints.size(), 3u);
    EXPECT_EQ(r.waypoints[0].name, "ksv");
    EXPECT_DOUBLE_EQ(r.waypoints[0].at.lat, 45.05);
    EXPECT_DOUBLE_EQ(r.waypoints[0].at.lon, -40.02);
    EXPECT_EQ(r.waypoints[0].alt_ft, 4500);
    EXPECT_EQ(r.waypoints[0].speed_kt, 140);
    EXPECT_FALSE(r.waypoints[1].alt_ft.has_value());
    EXPECT_DOUBLE_EQ(r.waypoints[1].at.lon, -40.25);
    EXPECT_EQ(r.waypoints[2].alt_ft, 3000);
    EXPECT_FALSE(r.waypoints[2].speed_kt.has_value());
}

TEST(Route, ABadLineIsNamedWithAHint) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Comment lines count in the line number, as the last case shows. A route that is too short is
    // named at its last line, since no single waypoint is at fault.
    for (Case c : {Case{"KSV\nNOPE\n", "r.txt:2: no navaid \"NOPE\" in demo; hint: an ident of the world, or LAT,LON"},
                   Case{"KSV\n91,0\n", "r.txt:2: \"91,0\" is not LAT,LON in degrees (-90 .. 90, -180 .. 180)"},
                   Case{"KSV\n45,x\n", "r.txt:2: \"45,x\" is not LAT,LON in degrees (-90 .. 90, -180 .. 180)"},
                   Case{"KSV high\nORV\n", "r.txt:1: altitude \"high\" is not feet of -1000 .. 60000"},
                   Case{"KSV 3000 1000\nORV\n", "r.txt:1: speed \"1000\" is not knots of 0 .. 999"},
                   Case{"KSV 3000 100 9\n", "r.txt:1: more than a waypoint, an altitude and a speed; hint: IDENT|LAT,LON [FT] [KT]"},
                   Case{"# only\nKSV\n", "r.txt:2: a route needs two waypoints at least, it has 1"}})
        EXPECT_EQ(refused(c.text), c.message);
}

TEST(Route, WaypointsUpToTheBoundAreReadOneMoreIsNamed) {
    std::string lines;
    // Steps of 0.01 degrees keep the longitudes within range for the 1000 waypoints, from -40 to
    // -30.01.
    for (std::size_t i = 0; i < limits::kRouteWaypoints; ++i) lines += "45," + std::to_string(-40.0 + 0.01 * i) + "\n";
    EXPECT_EQ(parse_route(lines, "r.txt", demo()).waypoints.size(), limits::kRouteWaypoints);
    EXPECT_EQ(refused(lines + "46,-40\n"), "r.txt:1001: more than 1000 waypoints");
}

TEST(Route, TheGuideFliesPastEachWaypointAndTakesItsAltitude) {
    // An L-shaped route: 0.2 degrees or 12 NM north, then about 12.7 NM west. The second waypoint
    // gives no speed and the third neither altitude nor speed.
    RouteGuide guide(parse_route("45,-40 3000 120\n45.2,-40 5000\n45.2,-40.3\n", "r.txt", demo()));
    AircraftState s = guide.start();
    EXPECT_NEAR(s.heading, 0, 1e-9) << "from the first towards the second";
    EXPECT_DOUBLE_EQ(s.alt_ft, 3000);
    Aircraft a(s);
    double closest = 1e9;
    // The step count allows 9 minutes at 18 steps a second for a leg of 6. It also ends the loop
    // if the guide never passes the waypoint, and the check of next() below then fails instead of
    // the test hanging.
    for (int i = 0; i < 9 * 60 * 18 && guide.next() == 1; ++i) {  // 12 NM at 120 kt: 6 minutes
        // Steering comes before flying, so each step moves towards the targets just set.
        guide.steer(a);
        a.fly(1);
        closest = std::min(closest, geo::distance_nm(a.state().at, {45.2, -40}));
    }
    EXPECT_EQ(guide.next(), 2u);
    // A standard turn takes 2 minutes for a full circle, which at 120 kt is 4 NM round; divided by
    // 2 pi that is a radius of 0.64 NM.
    EXPECT_LE(closest, 120 / (60 * 3.14159265358979323846)) << "within a standard turn's radius (0.64 NM at 120 kt)";
    EXPECT_DOUBLE_EQ(a.targets().alt_ft.value(), 5000);
    // 10 minutes at 120 kt cover 20 NM, enough for the 12.7 NM leg and some way beyond it.
    for (int i = 0; i < 10 * 60 * 18; ++i) {
        guide.steer(a);
        a.fly(1);
    }
    // 3 is one past the last index, so the route is finished. steer() was still called after that
    // and must leave the aircraft flying on near its westward heading.
    EXPECT_EQ(guide.next(), 3u) << "the last passed";
    EXPECT_NEAR(a.state().heading, 270, 3) << "flies on as it went";
    guide.reset();
    // Starts over at 1 and not at 0, because the aircraft begins at waypoint 0 and heads for the
    // second.
    EXPECT_EQ(guide.next(), 1u);
}

}  // namespace
}  // namespace host::world
