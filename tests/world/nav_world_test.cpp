// The world's two indexes: what lies near a point (checked against a look at every navaid, over
// the antimeridian and near a pole) and what a tuned receiver hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/world/nav_world.h"

namespace host::world {
namespace {

// Fills only what the indexes are tested on. The other fields of Navaid, such as name and value,
// keep their defaults.
Navaid at(NavaidKind kind, double lat, double lon, int khz, double range, const char* ident, double elev = 0) {
    Navaid n;
    n.kind = kind;
    n.lat = lat;
    n.lon = lon;
    n.khz = khz;
    n.range_nm = range;
    n.ident = ident;
    n.elevation_ft = elev;
    return n;
}

// The world owns the navaids once it is built. Pointers to compare with its answers must therefore
// come from the world's own navaids(), not from the vector passed in.
NavWorld world_of(std::vector<Navaid> navaids) {
    NavaidFile f;
    f.navaids = std::move(navaids);
    return NavWorld(std::move(f));
}

TEST(NavWorld, NearFindsWhatALookAtEveryNavaidFinds) {
    // The fixed seed repeats the same world on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180);
    std::vector<Navaid> all;
    for (int i = 0; i < 30'000; ++i) all.push_back(at(NavaidKind::vor, lat(random), lon(random), 113000, 100, "X"));
    // Crowd the antimeridian and the north pole.
    for (int i = 0; i < 200; ++i) {
        // Odd and even rows fall on opposite sides of the antimeridian, 0.02 degrees of longitude
        // apart. An index that does not join 180 to -180 would miss half of them from a point on
        // either side.
        all.push_back(at(NavaidKind::ndb, 10 + i * 0.001, i % 2 ? 179.99 : -179.99, 300, 50, "A"));
        // Steps of 1.8 degrees take the 200 navaids once around the pole at latitude 89.9. From
        // 89.95 all of them are at most 0.15 degrees away, about 9 NM, whatever their longitude.
        all.push_back(at(NavaidKind::ndb, 89.9, -180 + i * 1.8, 300, 50, "P"));
    }
    NavWorld w = world_of(all);
    for (geo::LatLon p : {geo::LatLon{10.1, 179.95}, geo::LatLon{10.1, -179.95}, geo::LatLon{89.95, 30},
                          geo::LatLon{-89.5, 0}, geo::LatLon{45, -40}, geo::LatLon{0, 0}}) {
        for (double radius : {20.0, 150.0, 600.0}) {
            // The maximum is far above the 30,400 navaids in the world, so it cuts nothing off and
            // the whole answer can be compared with the exhaustive scan.
            std::vector<const Navaid*> got = w.near(p, radius, 1'000'000);
            std::vector<const Navaid*> want;
            for (const Navaid& n : w.navaids())
                if (geo::distance_nm(p, {n.lat, n.lon}) <= radius) want.push_back(&n);
            // Both lists are sorted by address only to compare them as sets. The order near()
            // itself returned stays in got, and the loop below checks that it runs from nearest to
            // farthest.
            std::sort(want.begin(), want.end());
            std::vector<const Navaid*> sorted = got;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, want) << p.lat << "," << p.lon << " within " << radius;
            for (std::size_t i = 1; i < got.size(); ++i)
                EXPECT_LE(geo::distance_nm(p, {got[i - 1]->lat, got[i - 1]->lon}), geo::distance_nm(p, {got[i]->lat, got[i]->lon}));
        }
    }
    // Far more than three navaids of the antimeridian crowd lie within 600 NM of this point, so
    // the limit is what decides the count.
    EXPECT_EQ(w.near({10.1, 179.95}, 600, 3).size(), 3u) << "at most max";
}

TEST(NavWorld, AReceiverHearsTheNearestOfItsKindOnItsFrequencyWithinReach) {
    // At latitude 45 a degree of longitude is 60.04 * cos 45, about 42.5 NM, which is the distance
    // from NEAR to FAR. The distances in the cases below follow from it.
    NavWorld w = world_of({at(NavaidKind::vor, 45, -40, 113900, 40, "NEAR"), at(NavaidKind::vor, 45, -41, 113900, 130, "FAR"),
                           at(NavaidKind::dme_paired, 45, -40, 113900, 40, "NEAR"), at(NavaidKind::ndb, 45, -40, 350, 25, "NB"),
                           at(NavaidKind::localizer_ils, 46, -40, 110300, 18, "ILOC", 2000)});
    auto heard = [&](Receiver r, int khz, geo::LatLon p, double alt) -> std::string {
        std::optional<Reception> got = w.tuned(r, khz, p, alt);
        return got ? got->navaid->ident : "-";
    };
    EXPECT_EQ(heard(Receiver::nav, 113900, {45, -40.2}, 5000), "NEAR");
    // NEAR is 0.9 degrees or 38 NM off and still within its 40, and it comes first in the list.
    // FAR is about 4 NM away and wins, so distance decides and not the order of the list.
    EXPECT_EQ(heard(Receiver::nav, 113900, {45, -40.9}, 5000), "FAR") << "nearer to the other";
    EXPECT_EQ(heard(Receiver::nav, 113900, {45, -39.0}, 10000), "FAR") << "NEAR is 42 NM off, past its 40; FAR 85, within its 130";
    // From 2000 ft the horizon is 1.23 * sqrt(2000), about 55 NM. FAR is 2.1 degrees or 89 NM
    // away, so its range of 130 does not help.
    EXPECT_EQ(heard(Receiver::nav, 113900, {45, -38.9}, 2000), "-") << "NEAR's range ends at 40 NM and FAR is past the horizon";
    EXPECT_EQ(heard(Receiver::dme, 113900, {45, -40.2}, 5000), "NEAR");
    EXPECT_EQ(heard(Receiver::dme, 113900, {45, -40.9}, 5000), "NEAR") << "no DME beside FAR: NEAR's, 38 NM off";
    EXPECT_EQ(heard(Receiver::dme, 113900, {45, -41.0}, 5000), "-") << "and 42 NM off, none";
    EXPECT_EQ(heard(Receiver::adf, 350, {45, -40.2}, 3000), "NB");
    EXPECT_EQ(heard(Receiver::nav, 350, {45, -40.2}, 3000), "-") << "a NAV does not hear an NDB";
    EXPECT_EQ(heard(Receiver::adf, 113900, {45, -40.2}, 3000), "-");
    // The horizon from above the localizer: 1.23 sqrt(ft) NM over its elevation.
    EXPECT_EQ(heard(Receiver::nav, 110300, {45.9, -40}, 2000 + 50), "ILOC") << "6 NM off, 50 ft up: an 8.7 NM horizon";
    EXPECT_EQ(heard(Receiver::nav, 110300, {45.9, -40}, 2000 + 10), "-") << "10 ft up: a 3.9 NM horizon";
    EXPECT_EQ(heard(Receiver::nav, 110300, {45.9, -40}, 1500), "-") << "below the station";
}

TEST(NavWorld, FindTakesTheIdentInAnyCaseNearestTheLastPoint) {
    NavWorld w = world_of({at(NavaidKind::dme_paired, 45, -40, 113900, 40, "KSV"), at(NavaidKind::vor, 45, -40, 113900, 40, "KSV"),
                           at(NavaidKind::vor, -30, 100, 116000, 40, "KSV")});
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(w.find("ksv", geo::LatLon{44, -41}), nullptr);
    // Both stations stand at the same point and the DME is listed first, so neither distance nor
    // order can pick the VOR; the kind has to.
    EXPECT_EQ(w.find("ksv", geo::LatLon{44, -41})->kind, NavaidKind::vor) << "the VOR, not its DME";
    EXPECT_DOUBLE_EQ(w.find("KSV", geo::LatLon{-31, 101})->lat, -30);
    EXPECT_EQ(w.find("NONE"), nullptr);
}

}  // namespace
}  // namespace host::world
