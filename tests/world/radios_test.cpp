// The radios' answers at known places, and the model's world rows that take them.
#include <gtest/gtest.h>

#include <cmath>

#include "host/base/input_error.h"
#include "host/world/radios.h"

namespace host::world {
namespace {

// The meaning of value follows the kind: a VOR's variation with east positive, a DME's bias in NM,
// a localizer's true course. The NDB here gets 0.
Navaid navaid(NavaidKind kind, double lat, double lon, int khz, double range, double value, const char* ident) {
    Navaid n;
    n.kind = kind;
    n.lat = lat;
    n.lon = lon;
    n.khz = khz;
    n.range_nm = range;
    n.value = value;
    n.ident = ident;
    return n;
}

// The VOR and its DME share position and frequency, so tuning NAV1 to 113900 brings in both. The
// localizer has no DME, and the NDB stands 0.1 degrees north of it.
NavWorld world() {
    NavaidFile f;
    f.navaids = {navaid(NavaidKind::vor, 0, 0, 113900, 100, 10.0, "VAR"),  // 10 degrees east
                 navaid(NavaidKind::dme_paired, 0, 0, 113900, 100, 0.5, "VAR"),
                 navaid(NavaidKind::localizer_ils, 0, 1, 110300, 25, 270.0, "ILOC"),
                 navaid(NavaidKind::ndb, 0.1, 1, 350, 50, 0, "NB")};
    return NavWorld(std::move(f));
}

// The stations above leave their elevation at the default, so this altitude enters the slant
// distances below as 1 NM of height.
AircraftState aircraft(double lat, double lon, double heading, double gs = 120) {
    AircraftState a;
    a.at = {lat, lon};
    a.alt_ft = 6076.12;  // 1 NM up
    a.heading = heading;
    a.gs_kt = gs;
    return a;
}

TEST(Radios, AVorsRadialIsMagneticByItsVariationAndItsDmeSlantLessItsBias) {
    NavWorld w = world();
    Tuning t;
    t.nav_khz[0] = 113900;
    // Magnetic is true less the east variation: 90 - 10 = 80. If the variation were left out, the
    // needle would be at full scale instead of centred.
    t.obs[0] = 80;  // radial 090 true is 080 magnetic
    // 10 NM east of the station (10 / 60.0405 degrees), flying east.
    RadioOutputs o = listen(w, aircraft(0, 10 / 60.0405, 90), t);
    ASSERT_TRUE(o.nav[0].station.has_value());
    EXPECT_NEAR(o.nav[0].cdi.needle, 0, 1e-6) << "on the 080 magnetic radial";
    EXPECT_FALSE(o.nav[0].cdi.to);
    EXPECT_NEAR(o.nav[0].relative_bearing, 180, 1e-6) << "the station behind";
    ASSERT_TRUE(o.dme[0].station.has_value());
    // 10 NM out and 1 NM up give a slant of about 10.05 NM; less the bias of 0.5, the DME shows
    // 9.55.
    EXPECT_NEAR(o.dme[0].distance_nm, std::sqrt(101.0) - 0.5, 1e-4);
    // Only the part of the ground speed along the slant counts: 120 * 10 / 10.05, about 119.4 kt.
    EXPECT_NEAR(o.dme[0].speed_kt, 120 * 10 / std::sqrt(101.0), 1e-4) << "opening, shown unsigned";
    // The time to the station comes from the aircraft's ground speed, not from the DME's slightly
    // lower one: 9.55 / 120 * 60, about 4.8 minutes.
    EXPECT_NEAR(o.minutes, o.dme[0].distance_nm / 120 * 60, 1e-9);
    EXPECT_NEAR(o.ground_speed_ms, 120 * 1852.0 / 3600, 1e-9);
    // On radial 80 with 85 selected the aircraft is 5 degrees left of the course, so the needle
    // moves right. The result o above is a separate value and still holds the first answer for the
    // checks that follow.
    t.obs[0] = 85;
    EXPECT_NEAR(listen(w, aircraft(0, 10 / 60.0405, 90), t).nav[0].cdi.needle, 63.5, 1e-6) << "5 degrees: half scale";
    EXPECT_FALSE(o.nav[1].station.has_value()) << "NAV2 is tuned to nothing";
    EXPECT_FALSE(o.adf.station.has_value());
}

TEST(Radios, ALocalizerIgnoresTheObsAndTheAdfPointsAtItsNdb) {
    NavWorld w = world();
    Tuning t;
    t.nav_khz[1] = 110300;
    // An OBS setting far from the localizer's course of 270; if it were used, the needle below
    // would not match.
    t.obs[1] = 123;
    t.adf_khz = 350;
    // 5 NM east of the localizer, 0.1 NM north of its centreline, flying west.
    RadioOutputs o = listen(w, aircraft(0.1 / 60.0405, 1 + 5 / 60.0405, 270), t);
    ASSERT_TRUE(o.nav[1].station.has_value());
    // A flat triangle is close enough at 5 NM. The angle of 1.146 degrees gives 1.146 / 2.5 * 127,
    // about 58 units, and the tolerance of 0.05 takes up the difference from the sphere.
    double off = std::atan(0.1 / 5) * 180 / 3.14159265358979323846;  // about 1.15 degrees
    EXPECT_NEAR(o.nav[1].cdi.needle, -off / 2.5 * 127, 0.05) << "north of the course flying west: fly left";
    ASSERT_TRUE(o.adf.station.has_value());
    geo::LatLon here{0.1 / 60.0405, 1 + 5 / 60.0405};
    // The NDB's bearing less the heading of 270, wrapped to 0 .. 360 so that it reads clockwise
    // from the nose.
    EXPECT_NEAR(o.adf.relative_bearing, geo::wrap360(geo::bearing_deg(here, {0.1, 1}) - 270), 1e-9);
    EXPECT_FALSE(o.dme[1].station.has_value()) << "no DME beside the localizer";
    EXPECT_DOUBLE_EQ(o.minutes, 0) << "no DME1";
}

TEST(Radios, ModelValuesAreRoundedAndTheModelHoldsThemWithinItsRows) {
    NavWorld w = world();
    Tuning t;
    t.nav_khz[0] = 113900;
    RadioOutputs o = listen(w, aircraft(0, 10 / 60.0405, 359.999), t);
    std::vector<std::pair<uint32_t, double>> v = model_values(o);
    ASSERT_EQ(v.size(), 15u);
    // Multiplying by 100, rounding and dividing again must change nothing: the values already have
    // two decimals at most.
    for (const auto& [token, value] : v) EXPECT_DOUBLE_EQ(value, std::round(value * 100) / 100) << token;
    auto of = [&](uint32_t token) {
        for (const auto& [t2, value] : v)
            if (t2 == token) return value;
        // Marks a token that is not in the list. None of the expected values is -1, so a missing
        // row fails its check.
        return -1.0;
    };
    // The wrap has to follow the rounding. 359.999 is itself below 360 and would pass a wrap done
    // first, then round up to 360.
    EXPECT_DOUBLE_EQ(of(sim::var::heading), 0) << "359.999 rounds to 360, which is 0";
    EXPECT_DOUBLE_EQ(of(sim::var::nav1_signal), 1);
    EXPECT_DOUBLE_EQ(of(sim::var::nav2_signal), 0);

    // Built without an argument, the model has no world rows, so it turns down what the radios
    // feed and knows no OBS. The one built with true below has them.
    model::SimModel plain;
    EXPECT_FALSE(plain.feed(sim::var::dme1_distance, 5)) << "no world rows without a world";
    EXPECT_FALSE(plain.value(model::world_var::obs1).has_value());
    model::SimModel m(true);
    // A value outside the row's range is still accepted, but stored at the limit: 1500 becomes
    // 999.
    EXPECT_TRUE(m.feed(sim::var::dme1_distance, 1500));
    EXPECT_DOUBLE_EQ(m.value(sim::var::dme1_distance)->number, 999) << "held within the row's range";
    EXPECT_FALSE(m.feed(sim::var::com1_active, 1)) << "not a world row";
    // The OBS goes the other way from the fed values: the page sets it, and tuning_of reads it
    // back out for listen().
    m.set(model::world_var::obs1, 275);
    EXPECT_EQ(tuning_of(m).obs[0], 275);
    EXPECT_THROW(m.set(sim::var::dme1_distance, 3), InputError) << "the page cannot set what the world gives";
    EXPECT_THROW(plain.set(model::world_var::obs1, 3), InputError) << "no OBS without a world";
    // Nothing above sets these frequencies, so they are the ones the model starts with.
    EXPECT_EQ(tuning_of(m).nav_khz[0], 110300);
    EXPECT_EQ(tuning_of(m).adf_khz, 350);
}

}  // namespace
}  // namespace host::world
