// serve --world over HTTP, on both backends: the world's snapshot in GET /api/world and in the
// state, the aircraft the tick flies and the page's targets steer, the radios' answers reaching
// the gauges' texts, pause and reset as for the model, and every refusal of a flight post.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "frame/sim_ids.h"
#include "host/cli/command_line.h"
#include "host/serve/serve_command.h"
#include "host/world/flight.h"
#include "tests/serve/running_server.h"

namespace serve_tests {
namespace {

using nlohmann::json;
using testing_support::Backend;

// The demo world's stations the tests tune (host/world/demo_world.cpp).
constexpr int kKsvKhz = 113900;  // KSV VOR/DME, where a flight without a route starts
constexpr int kOrvKhz = 114100;  // ORV VORTAC, some 29 NM north-west of it

// A status of 0 means that no HTTP reply came at all, so a test expecting 200 or 403 fails on a
// lost connection too.
struct Reply {
    int status = 0;
    std::string body;
};

// Runs each test once per backend. The server and client are null until start() is called, so a
// test calls start() before get, post or ticks.
class WorldServe : public ::testing::TestWithParam<Backend> {
protected:
    // An empty plan gives the demo world with its targets leading. The client is made second
    // because the port is known only once the server exists.
    void start(host::world::FlightPlan plan) {
        host::serve::ServeOptions options = patient_limits();
        options.flight = std::make_shared<host::world::Flight>(plan);
        server = std::make_unique<RunningServer>(gauges({"Brevanolis", "TESMORA"}, GetParam()), options);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port);
        client->set_read_timeout(kPatience);
    }
    // A failed request marks the test failed and gives a null json, so a comparison on it fails as
    // well, and a conversion to a number throws.
    json get(const std::string& path) {
        auto r = client->Get(path);
        EXPECT_TRUE(r && r->status == 200) << path << ": " << (r ? r->body : "no reply");
        return r && r->status == 200 ? json::parse(r->body) : json{};
    }
    // Hands back the status whatever it is, so the refusal tests can look at 4xx replies. The
    // headers and the content type can be overridden for the request policy test.
    Reply post(const std::string& path, const std::string& body, const httplib::Headers& headers = {},
               const char* type = "application/json") {
        auto r = client->Post(path, headers, body, type);
        return r ? Reply{r->status, r->body} : Reply{};
    }
    // For posts that must be accepted. A braced list of key and value pairs turns into a json
    // object on the way in, while a bare {} would turn into null, so callers write json::object()
    // for an empty body.
    json post_ok(const std::string& path, const json& body) {
        Reply r = post(path, body.dump());
        EXPECT_EQ(r.status, 200) << path << " " << body.dump() << ": " << r.body;
        return r.status == 200 ? json::parse(r.body) : json{};
    }
    // Moves the simulation by calling the server's tick directly, so a test counts flight time in
    // ticks: 2 * kTicksPerSecond is two seconds in the air, however long they take to compute.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) server->server->tick();
    }
    // The radio stack's text drawn from `token`.
    std::string text(const json& state, uint32_t token) {
        // Only the first gauge in the state is searched, and its first text with the token wins.
        for (const json& t : state["gauges"][0]["texts"])
            if (t["token"] == token) return t["text"];
        // A text that is not drawn comes back as a sentence naming the token. It then shows up in
        // the failure output, and std::stod throws on it instead of reading some number.
        return "(no text from token " + std::to_string(token) + ")";
    }
    // Finds a receiver by name, so the tests that use it do not depend on the order of the list.
    // An unknown name gives null.
    static json receiver(const json& world, const std::string& name) {
        for (const json& r : world["receivers"])
            if (r["name"] == name) return r;
        return json{};
    }

    // Declared before the client, so it is destroyed after it: the client's connection closes
    // while the server still runs.
    std::unique_ptr<RunningServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_P(WorldServe, TheStateCarriesTheSnapshotAndTheTickFliesTheAircraft) {
    start({});
    json world = get("/api/world");
    // The snapshots come from two separate requests, so they match only if no tick falls between
    // them.
    EXPECT_EQ(get("/api/state")["world"], world);
    EXPECT_EQ(world["name"], "demo");
    EXPECT_EQ(world["mode"], "targets");
    bool ksv = false;
    for (const json& n : world["navaids"]) ksv = ksv || (n["ident"] == "KSV" && n["khz"] == kKsvKhz);
    EXPECT_TRUE(ksv) << world["navaids"].dump();
    std::vector<std::string> names;
    for (const json& r : world["receivers"]) names.push_back(r["name"]);
    // The names are compared as a whole vector, so their order counts as well as their presence.
    EXPECT_EQ(names, (std::vector<std::string>{"NAV1", "NAV2", "DME1", "DME2", "ADF"}));
    EXPECT_EQ(receiver(world, "NAV1")["obs_token"], host::model::world_var::obs1);
    // A missing receiver would also read as null here, so this check leans on the name list
    // compared above.
    EXPECT_TRUE(receiver(world, "ADF")["obs"].is_null());

    double lat = world["aircraft"]["lat"];
    std::size_t path = world["path"].size();
    ticks(2 * host::serve::kTicksPerSecond);
    json later = get("/api/world");
    EXPECT_GT(later["aircraft"]["lat"].get<double>(), lat) << "heading north, it goes north";
    // Two seconds of ticks must add exactly two points, which fails if the path grows on each
    // tick.
    EXPECT_EQ(later["path"].size(), path + 2) << "a point a second";
}

// Only NAV1 is tuned, yet DME1 must report the same station: the distance receiver takes its
// frequency from the NAV radio.
TEST_P(WorldServe, TuningNav1PutsTheStationOnTheMapAndItsDistanceOnTheGauge) {
    start({});
    post_ok("/api/set", {{"token", sim::var::nav1_active}, {"value", kOrvKhz}});
    // The ticks between the tune and the read give the world's answer time to get into the text
    // the gauge draws.
    ticks(2);
    json state = get("/api/state");
    json nav1 = receiver(state["world"], "NAV1"), dme1 = receiver(state["world"], "DME1");
    // Fatal, because the lines below read members of the station object.
    ASSERT_TRUE(nav1["station"].is_object()) << nav1.dump();
    EXPECT_EQ(nav1["khz"], kOrvKhz);
    EXPECT_EQ(nav1["station"]["ident"], "ORV");
    EXPECT_EQ(dme1["station"]["ident"], "ORV");
    double nm = dme1["station"]["distance_nm"];
    EXPECT_NEAR(nm, 29, 2);
    // The radio stack shows the world's distance, whole NM, and the true bearing to it.
    std::string dme = text(state, sim::var::dme1_distance);
    // The gauge drops the fraction, so the text may differ from the world's distance by up to a
    // mile, whichever way it is rounded.
    EXPECT_NEAR(std::stod(dme), nm, 1.0) << dme;
    std::string brg = text(state, sim::var::nav1_bearing);
    // rfind with position 0 matches at the start only, so this is a prefix test. It is fatal
    // because substr(4) below throws on a text shorter than four characters.
    ASSERT_EQ(brg.rfind("BRG ", 0), 0u) << brg;
    // Plain subtraction is enough here: a bearing to the north-west is far from the jump between
    // 360 and 0.
    EXPECT_NEAR(std::stod(brg.substr(4)), nav1["station"]["bearing"].get<double>(), 1.5) << brg;

    // KSV is where the flight started, so its distance is far from the 29 NM shown before, and a
    // text left over from ORV would be caught.
    post_ok("/api/set", {{"token", sim::var::nav1_active}, {"value", kKsvKhz}});
    ticks(2);
    json near = get("/api/state");
    EXPECT_EQ(receiver(near["world"], "NAV1")["station"]["ident"], "KSV");
    EXPECT_NE(text(near, sim::var::dme1_distance), dme) << "the DME follows the station tuned";
}

TEST_P(WorldServe, TheTargetsTurnTheAircraftAndTheGaugeShowsItsHeading) {
    start({});
    json answer = post_ok("/api/world/fly", {{"heading", 90}, {"speed_kt", 200}});
    EXPECT_EQ(answer["applied"], true);
    EXPECT_EQ(answer["mode"], "targets");
    EXPECT_EQ(answer["targets"]["heading"], 90);
    EXPECT_EQ(answer["targets"]["speed_kt"], 200);
    // The post leaves the altitude out, and the answer fills it in with the aircraft's own 3000 ft
    // instead of leaving it empty or zero.
    EXPECT_EQ(answer["targets"]["altitude_ft"], 3000) << "a target not given holds what the aircraft does";
    // The standard rate is 3 degrees a second, so ten seconds from heading 0 give about 30, still
    // well short of the 90 asked for.
    ticks(10 * host::serve::kTicksPerSecond);
    json state = get("/api/state");
    double heading = state["world"]["aircraft"]["heading"];
    EXPECT_NEAR(heading, 30, 3) << "ten seconds at the standard rate, the short way round";
    // The speed is on its way to 200 kt. Only the direction of the change is checked, not the
    // acceleration.
    EXPECT_GT(state["world"]["aircraft"]["speed_kt"].get<double>(), 120);
    EXPECT_NEAR(std::stod(text(state, sim::var::heading)), heading, 1.0);
    // The targets stay as posted while the aircraft is still turning. They are not overwritten by
    // what it flies at the moment.
    EXPECT_EQ(state["world"]["targets"], answer["targets"]);
}

// Two different courses are set so that receivers with swapped tokens would be noticed. No tick is
// run: the snapshot shows the new values at once.
TEST_P(WorldServe, ObsCoursesAreModelValuesEachReceiverShows) {
    start({});
    post_ok("/api/set", {{"token", host::model::world_var::obs1}, {"value", 123}});
    post_ok("/api/set", {{"token", host::model::world_var::obs2}, {"value", 250}});
    json world = get("/api/world");
    EXPECT_EQ(receiver(world, "NAV1")["obs"], 123);
    EXPECT_EQ(receiver(world, "NAV2")["obs"], 250);
}

// A route leads until the page flies; pause holds the aircraft, step moves it a tick, and reset
// puts it back at the route's start with the route leading again.
TEST_P(WorldServe, PauseStepAndResetAsForTheModel) {
    // The process id keeps test processes running side by side out of each other's directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("world-route-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // start() reads it. The line beginning with # yields no waypoint: three lines give a route of
    // two.
    std::ofstream(dir / "route.txt") << "# KSV to ORV\nKSV 3000 120\nORV 4000 140\n";
    start({.world = "demo", .route = (dir / "route.txt").string()});
    json start_world = get("/api/world");
    EXPECT_EQ(start_world["mode"], "route");
    ASSERT_EQ(start_world["route"].size(), 2u);
    EXPECT_EQ(start_world["route"][0]["name"], "KSV");
    EXPECT_EQ(start_world["route"][1]["name"], "ORV");
    EXPECT_EQ(start_world["leg"], 1);

    post_ok("/api/clock", {{"paused", true}});
    ticks(20);
    EXPECT_EQ(get("/api/world")["aircraft"], start_world["aircraft"]) << "paused, nothing flies";
    // Posted while the clock is still paused, so the step alone must account for the movement.
    post_ok("/api/step", json::object());
    EXPECT_NE(get("/api/world")["aircraft"], start_world["aircraft"]) << "a step is a tick of flight";
    post_ok("/api/clock", {{"paused", false}});

    // Read after the step and just before the new target, so the difference below covers the two
    // seconds of turning alone.
    double heading = get("/api/world")["aircraft"]["heading"];  // towards ORV, north-west
    EXPECT_EQ(post_ok("/api/world/fly", {{"heading", 90}})["mode"], "targets");
    ticks(2 * host::serve::kTicksPerSecond);
    json flown = get("/api/world");
    EXPECT_EQ(flown["mode"], "targets");
    // Two seconds at 3 degrees a second are 6. wrap180 keeps that true across north: from 356 to 2
    // the plain difference is -354, which wraps to 6.
    EXPECT_NEAR(host::world::geo::wrap180(flown["aircraft"]["heading"].get<double>() - heading), 6, 1.5)
        << "two seconds of a right turn towards 090: the route lets go of the aircraft";
    post_ok("/api/reset", json::object());
    json reset = get("/api/world");
    EXPECT_EQ(reset["mode"], "route");
    // The position must be equal to the last bit, as it is set again from the route's start and
    // not flown back to.
    EXPECT_EQ(reset["aircraft"]["lat"], start_world["aircraft"]["lat"]);
    EXPECT_EQ(reset["aircraft"]["lon"], start_world["aircraft"]["lon"]);
    std::filesystem::remove_all(dir);
}

// Targets at their bounds are taken, one past is refused, with a line naming it.
struct Refused {
    std::string body;
    int status;
    // A part of the reply to look for, not the whole of it.
    std::string says;
};

// Adds nothing to WorldServe. It gives the refusals a suite name of their own, which is why they
// are instantiated separately below.
class FlyRefusals : public WorldServe {};

TEST_P(FlyRefusals, EachBadPostIsOneLineAndFliesNothing) {
    start({});
    // Kept to show that none of the refused posts leaves a trace in the targets.
    json before = get("/api/world")["targets"];
    // The numeric rows sit just past a bound, by half a degree or by one unit. A client and a
    // sequence number on their own do not count as a target.
    const Refused table[] = {
        {R"({"heading": 360.5})", 400, "target heading 360.5 is outside 0 to 360"},
        {R"({"heading": -0.5})", 400, "target heading -0.5 is outside 0 to 360"},
        {R"({"speed_kt": 601})", 400, "target speed_kt 601 is outside 0 to 600"},
        {R"({"altitude_ft": -1001})", 400, "target altitude_ft -1001 is outside -1000 to 60000"},
        {R"({"altitude_ft": 60001})", 400, "target altitude_ft 60001 is outside -1000 to 60000"},
        {R"({"climb_fpm": -1})", 400, "target climb_fpm -1 is outside 0 to 6000"},
        {R"({"climb_fpm": 6001})", 400, "target climb_fpm 6001 is outside 0 to 6000"},
        {R"({"heading": "north"})", 400, "field \"heading\" must be a number"},
        {R"({"heading": 90, "roll": 10})", 400, "unknown field \"roll\""},
        {R"({})", 400, "no target given"},
        {R"({"client": "page1", "seq": 1})", 400, "no target given"},
        {R"([90])", 400, ""},
        {R"(heading=90)", 400, ""},
    };
    for (const Refused& row : table) {
        Reply r = post("/api/world/fly", row.body);
        EXPECT_EQ(r.status, row.status) << row.body << ": " << r.body;
        EXPECT_NE(r.body.find(row.says), std::string::npos) << row.body << ": " << r.body;
        // Exactly one newline: the message ends its line and has no second one.
        EXPECT_EQ(std::count(r.body.begin(), r.body.end(), '\n'), 1) << r.body;
    }
    // One row pairs a valid heading of 90 with an unknown field. Were a post applied field by
    // field, that heading would show up here, so a post counts as a whole or not at all.
    EXPECT_EQ(get("/api/world")["targets"], before);
    EXPECT_EQ(get("/api/world")["mode"], "targets");

    // The bounds themselves are targets.
    for (const char* body : {R"({"heading": 0})", R"({"heading": 360})", R"({"speed_kt": 600, "climb_fpm": 6000})",
                             R"({"altitude_ft": -1000})", R"({"altitude_ft": 60000, "speed_kt": 0, "climb_fpm": 0})"}) {
        // 0 and 360 are both accepted as headings although they are the same direction.
        Reply r = post("/api/world/fly", body);
        EXPECT_EQ(r.status, 200) << body << ": " << r.body;
    }
}

// Flight posts pass the request policy as every other post does.
TEST_P(FlyRefusals, AnotherOriginOrAFormIsRefused) {
    start({});
    Reply foreign = post("/api/world/fly", R"({"heading": 90})", {{"Origin", "http://example.com"}});
    EXPECT_EQ(foreign.status, 403) << foreign.body;
    Reply form = post("/api/world/fly", R"({"heading": 90})", {}, "application/x-www-form-urlencoded");
    EXPECT_EQ(form.status, 415) << form.body;
    // The page's own origin includes the port, which differs from run to run, so it is built from
    // the running server.
    std::string own = "http://127.0.0.1:" + std::to_string(server->port);
    Reply page = post("/api/world/fly", R"({"heading": 90})", {{"Origin", own}});
    EXPECT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(get("/api/world")["targets"]["heading"], 90);
}

// A stale post from a page (an older sequence number) is answered but not applied.
TEST_P(FlyRefusals, AnOlderPostFromAPageIsNotApplied) {
    start({});
    EXPECT_EQ(post_ok("/api/world/fly", {{"heading", 200}, {"client", "p"}, {"seq", 5}})["applied"], true);
    // An outdated post is still a 200, which post_ok checks. The page learns from "applied" that
    // it had no effect.
    EXPECT_EQ(post_ok("/api/world/fly", {{"heading", 100}, {"client", "p"}, {"seq", 4}})["applied"], false);
    EXPECT_EQ(get("/api/world")["targets"]["heading"], 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, WorldServe, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());
INSTANTIATE_TEST_SUITE_P(Backends, FlyRefusals, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

// Without --world the page's state and routes are as they always were.
class NoWorld : public ::testing::TestWithParam<Backend> {};

TEST_P(NoWorld, NoWorldMemberAndTheWorldRoutesAreNotFound) {
    // The same gauges and limits as in WorldServe, but options.flight is left unset, which is all
    // that turns the world off.
    RunningServer running(gauges({"Brevanolis", "TESMORA"}, GetParam()), patient_limits());
    httplib::Client client("127.0.0.1", running.port);
    auto state = client.Get("/api/state");
    ASSERT_TRUE(state && state->status == 200);
    EXPECT_FALSE(json::parse(state->body).contains("world"));
    auto layout = client.Get("/api/layout");
    ASSERT_TRUE(layout && layout->status == 200);
    EXPECT_FALSE(json::parse(layout->body).contains("world"));
    auto world = client.Get("/api/world");
    ASSERT_TRUE(world);
    EXPECT_EQ(world->status, 404);
    EXPECT_NE(world->body.find("without --world"), std::string::npos) << world->body;
    auto fly = client.Post("/api/world/fly", R"({"heading": 90})", "application/json");
    ASSERT_TRUE(fly);
    EXPECT_EQ(fly->status, 404);
    EXPECT_NE(fly->body.find("without --world"), std::string::npos) << fly->body;
    json parsed = json::parse(state->body);
    // The vars are searched for the OBS token because with a world the courses are set through
    // /api/set like other model values.
    for (const json& v : parsed["vars"])
        EXPECT_NE(v["token"], host::model::world_var::obs1) << "no OBS control without a world";
}

// What `serve --world` refuses before it listens: one line, exit 2 for the command line or an
// unusable route, 1 for a file it cannot read.
struct WorldArgs {
    // The words MODULE and BAD_ROUTE stand for paths known only at run time, and the test swaps
    // them in.
    std::vector<std::string> args;
    int exit_code;
    std::string says;
};

class ServeWorldArgs : public ::testing::TestWithParam<WorldArgs> {};

TEST_P(ServeWorldArgs, RefusedInOneLine) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("serve-world-args-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bad-route.txt") << "KSV\nNOWHERE 3000\n";
    std::vector<std::string> args = {"serve", "--port", "0"};
    // Copied, because the parameter is const and the placeholder words are replaced here.
    for (std::string a : GetParam().args) {
        if (a == "MODULE") a = testing_support::module_path(Backend::native, "Brevanolis");
        if (a == "BAD_ROUTE") a = (dir / "bad-route.txt").string();
        args.push_back(a);
    }
    std::ostringstream out, err;
    // The command line runs inside the test process with serve as its one command, so the exit
    // code and both streams can be checked directly.
    int code = host::cli::run_command_line({"gaugehost", "", ""}, {host::serve::serve_command()}, args, out, err);
    std::filesystem::remove_all(dir);
    std::string e = err.str();
    EXPECT_EQ(code, GetParam().exit_code) << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    EXPECT_NE(e.find(GetParam().says), std::string::npos) << e;
    // Refusals go to the error stream alone, and standard output stays empty for them.
    EXPECT_EQ(out.str(), "") << "nothing served";
}

INSTANTIATE_TEST_SUITE_P(Table, ServeWorldArgs, ::testing::Values(
    WorldArgs{{"--route", "r.txt", "MODULE"}, 2, "serve --route needs --world; hint: --world demo"},
    WorldArgs{{"--track", "t.csv", "MODULE"}, 2, "serve --track needs --world"},
    WorldArgs{{"--world", "demo", "--route", "r.txt", "--track", "t.csv", "MODULE"}, 2, "a flight takes one of them"},
    WorldArgs{{"MODULE", "--world"}, 2, "--world"},
    WorldArgs{{"--world", "/nonexistent/nav.dat", "MODULE"}, 1, "/nonexistent/nav.dat"},
    WorldArgs{{"--world", "demo", "--route", "/nonexistent/route.txt", "MODULE"}, 1, "/nonexistent/route.txt"},
    WorldArgs{{"--world", "demo", "--route", "BAD_ROUTE", "MODULE"}, 2, "bad-route.txt:2: no navaid \"NOWHERE\""}));

INSTANTIATE_TEST_SUITE_P(Backends, NoWorld, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace serve_tests
