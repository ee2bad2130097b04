// The autopilot: standard-rate turns the short way, climbs at the rate asked, speed changes
// and the distance a tick covers.
#include <gtest/gtest.h>

#include "host/world/aircraft.h"

namespace host::world {
namespace {

AircraftState start(double heading, double gs = 120, double alt = 3000) {
    AircraftState s;
    s.at = {45, -40};
    s.heading = heading;
    s.gs_kt = gs;
    s.alt_ft = alt;
    return s;
}

TEST(Aircraft, TurnsAtTheStandardRateTheShortWay) {
    // From 350 to 10 the short way is 20 degrees through north: 3 s turn 9 degrees, giving 359.
    // From 90 to 270 both ways are equal, and the 120 after 10 s pins the turn to the right. The
    // 60 s case checks that the turn stops at 90 and does not run on to 180.
    struct Case {
        double from, to;
        uint64_t ticks;
        double after;
    };
    // 3 degrees a second, 18 ticks a second.
    for (Case c : {Case{0, 90, 15 * 18, 45}, Case{0, 90, 30 * 18, 90}, Case{0, 90, 60 * 18, 90}, Case{350, 10, 3 * 18, 359},
                   Case{10, 350, 3 * 18, 1}, Case{90, 270, 10 * 18, 120}, Case{180, 180, 18, 180}}) {
        Aircraft a(start(c.from));
        a.targets().heading = c.to;
        a.fly(c.ticks);
        EXPECT_NEAR(a.state().heading, c.after, 1e-6) << c.from << " to " << c.to << " in " << c.ticks;
    }
}

TEST(Aircraft, ClimbsAndDescendsAtTheRateAskedAndLevelsOff) {
    Aircraft a(start(0));
    a.targets().alt_ft = 4000;
    a.targets().climb_fpm = 600;
    a.fly(30 * 18);
    EXPECT_NEAR(a.state().alt_ft, 3300, 1e-6);
    EXPECT_NEAR(a.state().climb_fpm, 600, 1e-6);
    // The remaining 700 ft need 70 s at 600 ft a minute, so 120 s run well past the point of
    // levelling off.
    a.fly(120 * 18);
    EXPECT_DOUBLE_EQ(a.state().alt_ft, 4000);
    EXPECT_DOUBLE_EQ(a.state().climb_fpm, 0) << "level at the target";
    // The asked rate stays at plus 600; the target below turns it into a descent, 100 ft in 10 s.
    a.targets().alt_ft = 3500;
    a.fly(10 * 18);
    EXPECT_NEAR(a.state().alt_ft, 3900, 1e-6);
    EXPECT_NEAR(a.state().climb_fpm, -600, 1e-6);
}

TEST(Aircraft, CoversItsSpeedAndChangesItGradually) {
    Aircraft a(start(0));
    a.fly(3600 * 18);  // an hour north, no targets: straight and level along the meridian
    // 120 kt for an hour is 120 NM.
    EXPECT_NEAR(geo::distance_nm({45, -40}, a.state().at), 120, 1e-6);
    EXPECT_NEAR(a.state().at.lon, -40, 1e-9);
    EXPECT_DOUBLE_EQ(a.state().heading, 0);
    Aircraft b(start(0, 100));
    b.targets().speed_kt = 130;
    b.fly(5 * 18);
    EXPECT_NEAR(b.state().gs_kt, 110, 1e-6) << "2 kt a second";
    // The last 20 kt take 10 s, and the speed then holds at the target exactly.
    b.fly(60 * 18);
    EXPECT_DOUBLE_EQ(b.state().gs_kt, 130);
    // Reset brings back the starting state and also clears the targets, so the next flight does
    // not speed up again.
    b.reset();
    EXPECT_DOUBLE_EQ(b.state().gs_kt, 100);
    EXPECT_FALSE(b.targets().speed_kt.has_value());
}

}  // namespace
}  // namespace host::world
