// Recorded flight tracks: the header that names one, the lines refused, and the aircraft put
// between points with heading and speed from its leg.
#include <gtest/gtest.h>

#include "host/base/input_error.h"
#include "host/world/flight_track.h"

namespace host::world {
namespace {

// Matching ignores letter case, blanks around the names and a trailing carriage return, but the
// columns must be these three or four in this order. A comma after lon is refused too, because it
// opens a fourth column with an empty name.
TEST(FlightTrack, TheHeaderNamesAFlightTrackOrNot) {
    struct Case {
        const char* header;
        bool track;
    };
    for (Case c : {Case{"time,lat,lon", true}, Case{"time,lat,lon,alt", true}, Case{" Time , LAT,Lon ,Alt\r", true},
                   Case{"time,lat", false}, Case{"time,lat,lon,alt,speed", false}, Case{"time,773,24", false},
                   Case{"lat,lon,time", false}, Case{"time,lat,lon,", false}, Case{"", false}})
        EXPECT_EQ(looks_like_flight_track(c.header), c.track) << c.header;
}

// Returns the parser's message, or "(read)" when the text was accepted. No expected message equals
// "(read)", so a bad text that parses shows up as a plain mismatch. Only InputError is caught;
// another exception type fails the test.
std::string refused(const std::string& text) {
    try {
        parse_flight_track(text, "t.csv");
    } catch (const InputError& e) {
        return e.what();
    }
    return "(read)";
}

TEST(FlightTrack, ABadLineIsNamed) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (Case c : {Case{"time,773\n0,1\n", "t.csv:1: the header is not time,lat,lon[,alt]; hint: a flight track's first line names its columns"},
                   Case{"time,lat,lon\n0,45,-40\n0,45.1,-40\n", "t.csv:3: time 0 does not come after the line before's"},
                   Case{"time,lat,lon\n0,45,-40,3000\n", "t.csv:2: 4 columns, the header has 3"},
                   Case{"time,lat,lon,alt\n0,45,-40,high\n", "t.csv:2: alt \"high\" is not feet of -1000 .. 60000"},
                   Case{"time,lat,lon\n0,95,-40\n", "t.csv:2: lat \"95\" is not degrees of -90 .. 90"},
                   Case{"time,lat,lon\n-1,45,-40\n", "t.csv:2: time \"-1\" is not seconds from 0"},
                   Case{"time,lat,lon\n0,45,-40\n", "t.csv:2: a flight track needs two points at least"},
                   Case{"# nothing\n", "t.csv:1: no header; hint: time,lat,lon[,alt]"}})
        EXPECT_EQ(refused(c.text), c.message);
}

TEST(FlightTrack, BetweenPointsHeadingSpeedAndClimbComeFromTheLeg) {
    // 60 NM north in half an hour, climbing 3000 ft; then 1 degree east at the equator... held.
    FlightTrack t = parse_flight_track("# recorded\ntime,lat,lon,alt\n0,0,10,1000\n1800,1,10,4000\n3600,1,11,4000\n", "t.csv");
    ASSERT_EQ(t.points.size(), 3u);
    // 900 s is halfway along the first leg: 0.5 degrees north and 1000 + 3000 / 2 = 2500 ft. The
    // leg's 3000 ft in 30 minutes give 100 ft/min, and its 60.0405 NM in half an hour give twice
    // that in knots.
    AircraftState mid = track_state(t, 900);
    EXPECT_NEAR(mid.at.lat, 0.5, 1e-9);
    EXPECT_NEAR(mid.alt_ft, 2500, 1e-9);
    EXPECT_NEAR(mid.heading, 0, 1e-9);
    EXPECT_NEAR(mid.gs_kt, 2 * 60.0405, 1e-3);
    EXPECT_NEAR(mid.climb_fpm, 100, 1e-9);
    // Both ends of this leg lie on latitude 1, where the great circle starts about 0.009 degrees
    // north of due east. The 0.01 tolerance covers that.
    AircraftState second = track_state(t, 2700);
    EXPECT_NEAR(second.heading, 90, 0.01);
    EXPECT_NEAR(second.climb_fpm, 0, 1e-9);
    // The last point is at 3600 s; a later time keeps its position instead of running the leg on.
    EXPECT_NEAR(track_state(t, 99999).at.lon, 11, 1e-9) << "held at the end";
    EXPECT_NEAR(track_state(t, 0).at.lat, 0, 1e-9);
}

}  // namespace
}  // namespace host::world
