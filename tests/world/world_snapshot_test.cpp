// What the page is shown of a flight, read back from its JSON; and the flight's own bounds:
// the ticks one frame flies and the track it keeps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/limits.h"
#include "host/world/flight.h"

namespace host::world {
namespace {

// The world is loaded on the first call and shared by later ones; being const, it can't be changed
// by one test under another.
std::shared_ptr<const NavWorld> demo() {
    static auto w = std::make_shared<const NavWorld>(NavWorld::load("demo"));
    return w;
}

TEST(WorldSnapshot, TheJsonSaysWhereTheAircraftIsWhatIsNearAndWhatEachReceiverHears) {
    // Two route points: a position with 3000 ft and 120 kt, then ORV by its ident. The flight
    // starts at point 0, hence route_next is 1.
    Route route = parse_route("45.3,-40.03 3000 120\nORV\n", "r.txt", *demo());
    Flight flight(demo(), route, std::nullopt);
    // No frequency is set in this test, so the tuned values checked below rest on the model as
    // constructed.
    model::SimModel model(true);
    // Sets the clock only; without it the next call would be the first frame and fly nothing.
    flight.advance_to(0);
    flight.advance_to(18 * 60);  // a minute: 2 NM
    auto j = nlohmann::json::parse(snapshot_json(flight.snapshot(model)));
    EXPECT_EQ(j["world"], "demo");
    EXPECT_EQ(j["ticks"], 18 * 60);
    // 0.01 degrees of latitude is 0.6 NM, so the 2 NM flown must run nearly east or west.
    EXPECT_NEAR(j["aircraft"]["lat"].get<double>(), 45.3, 0.01);
    EXPECT_NEAR(j["aircraft"]["alt_ft"].get<double>(), 3000, 1e-9);
    EXPECT_NEAR(j["aircraft"]["gs_kt"].get<double>(), 120, 1e-9);
    EXPECT_EQ(j["track"].size(), 61u) << "the start and one point a second";
    EXPECT_EQ(j["route"].size(), 2u);
    EXPECT_EQ(j["route_next"], 1);
    ASSERT_FALSE(j["near"].empty());
    EXPECT_EQ(j["near"][0]["ident"], "SOL") << "nearest first: SOLVIK NDB 9 NM off, before KSV's 15";
    geo::LatLon here{j["aircraft"]["lat"].get<double>(), j["aircraft"]["lon"].get<double>()};
    // Distances are recomputed from the JSON's own coordinates, pair by pair; equal ones may stand
    // in either order.
    for (std::size_t i = 1; i < j["near"].size(); ++i)
        EXPECT_LE(geo::distance_nm(here, {j["near"][i - 1]["lat"].get<double>(), j["near"][i - 1]["lon"].get<double>()}),
                  geo::distance_nm(here, {j["near"][i]["lat"].get<double>(), j["near"][i]["lon"].get<double>()}));
    ASSERT_EQ(j["tuned"].size(), 5u);
    EXPECT_EQ(j["tuned"][0]["receiver"], "NAV1");
    // Every receiver reports in kHz: 110.30 MHz reads 110300, while the ADF's 350 is kHz already.
    EXPECT_EQ(j["tuned"][0]["khz"], 110300);
    EXPECT_TRUE(j["tuned"][0]["station"].is_null()) << "the localizer on 110.30 is 18.1 NM off, past its 18";
    EXPECT_EQ(j["tuned"][1]["receiver"], "NAV2");
    EXPECT_EQ(j["tuned"][1]["station"]["ident"], "ORV");
    EXPECT_NEAR(j["tuned"][1]["reach_nm"].get<double>(), 40, 1e-9);
    EXPECT_EQ(j["tuned"][3]["receiver"], "DME2");
    EXPECT_NEAR(j["tuned"][3]["distance_nm"].get<double>(), 22.08, 0.05);
    EXPECT_EQ(j["tuned"][4]["receiver"], "ADF");
    EXPECT_EQ(j["tuned"][4]["khz"], 350);
}

TEST(WorldSnapshot, AFrameFliesAtMostItsBoundAndTheTrackKeepsItsLatestPoints) {
    Flight flight(demo(), std::nullopt, std::nullopt);
    flight.advance_to(100);
    EXPECT_EQ(flight.ticks(), 0u) << "the first frame only sets the clock";
    flight.advance_to(100 + static_cast<double>(limits::kTicksFlownPerFrame));
    EXPECT_EQ(flight.ticks(), limits::kTicksFlownPerFrame);
    // The clock stands at 100 + bound, so this asks for bound + 101 ticks and gets the bound.
    flight.advance_to(200 + 2 * static_cast<double>(limits::kTicksFlownPerFrame) + 1);
    EXPECT_EQ(flight.ticks(), 2 * limits::kTicksFlownPerFrame) << "one past the bound flies the bound";
    flight.advance_to(50);
    EXPECT_EQ(flight.ticks(), 2 * limits::kTicksFlownPerFrame) << "a clock set back flies nothing";
    model::SimModel model(true);
    // Holds only while two full frames record at least kTrailPoints points, so raising that limit
    // may need more frames here.
    EXPECT_EQ(flight.snapshot(model).track.size(), limits::kTrailPoints);
    flight.reset();
    EXPECT_EQ(flight.ticks(), 0u);
    // The one point left is the start, which the track holds before anything is flown.
    EXPECT_EQ(flight.snapshot(model).track.size(), 1u);
}

}  // namespace
}  // namespace host::world
