// The fixture gauges (tests/fixtures/gauges) on the live panel over HTTP, on both backends:
// loaded as `gaugehost serve` loads a module file, the dial named by the names file beside it,
// its state and pictures following each step; the audit pane naming who did what in the last
// frames, and the flooding gauge's flags, as the ticks go.
#include <gtest/gtest.h>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <map>

#include "host/limits.h"

#include "host/panel/loaded_gauge.h"
#include "tests/serve/running_server.h"

namespace serve_tests {
namespace {

using nlohmann::json;
using testing_support::Backend;

class FixtureGaugeServe : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // A native build carries no bitmaps: the generator's drawing of the same artwork.
        std::string bitmaps = GetParam() == Backend::native ? std::string(ART_FIXTURE_DIR) + "/minidial" : "";
        std::vector<host::serve::LoadedGauge> gauges;
        gauges.push_back(host::panel::load_gauge_file(testing_support::module_path(GetParam(), "Minidial"), bitmaps));
        server = std::make_unique<RunningServer>(std::move(gauges), patient_limits());
        server->server->session().mouse().set_clock(presses.clock());
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port);
        client->set_read_timeout(kPatience);
    }
    json state() {
        auto r = client->Get("/api/state");
        EXPECT_TRUE(r && r->status == 200);
        return r ? json::parse(r->body) : json{};
    }
    std::string picture() {
        auto r = client->Get("/api/frame/0.png");
        EXPECT_TRUE(r && r->status == 200);
        EXPECT_EQ(r ? r->get_header_value("Content-Type") : "", "image/png");
        return r ? r->body : "";
    }
    json step() {
        json reply;
        for (const char* action : {"down", "up"}) {
            auto r = client->Post("/api/mouse", json{{"gauge", 0}, {"x", 18}, {"y", 20}, {"action", action}}.dump(),
                                  "application/json");
            EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
            if (r && reply.is_null()) reply = json::parse(r->body, nullptr, false);
        }
        server->server->tick();
        presses.next_tick();
        return reply;
    }
    std::string text(const json& s) {
        const json& texts = s["gauges"][0]["texts"];
        return texts.size() == 1 ? texts[0]["text"].get<std::string>() : "(" + texts.dump() + ")";
    }

    ManualClock presses;  // each step comes a tick after the last, however fast the test runs
    std::unique_ptr<RunningServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_P(FixtureGaugeServe, StateNamesTheDialFromTheFileBesideTheModule) {
    json s = state();
    ASSERT_EQ(s["gauges"].size(), 1u);
    EXPECT_EQ(s["gauges"][0]["name"], "Minidial");
    EXPECT_EQ(s["gauges"][0]["width"], 72);
    EXPECT_EQ(s["gauges"][0]["height"], 40);
    ASSERT_EQ(s["gauges"][0]["areas"].size(), 1u);
    EXPECT_EQ(s["gauges"][0]["areas"][0]["name"], "Dial, one step round");
    EXPECT_EQ(s["gauges"][0]["areas"][0]["cursor"], 5);
}

TEST_P(FixtureGaugeServe, EachStepShowsInTextAndPictureAndAWholeTurnComesBack) {
    server->server->tick();
    const std::string start = picture();
    ASSERT_GT(start.size(), 24u);
    EXPECT_EQ(text(state()), "0");
    json reply = step();
    EXPECT_EQ(reply["area"], 1);
    EXPECT_EQ(reply["sounds"], 1);
    EXPECT_EQ(text(state()), "1");
    EXPECT_NE(picture(), start) << "the lamp lights at an odd position";
    EXPECT_EQ(count_log(server->server->log(), "Minidial: click 18,20 Dial, one step round (area 1)"), 1);
    for (int i = 1; i < 8; ++i) step();
    EXPECT_EQ(text(state()), "0");
    EXPECT_EQ(picture(), start);
}

// The dial and the flooding gauge served together: the pane lists the frames that did
// something new and the flags raised so far, both following the ticks.
TEST_P(FixtureGaugeServe, TheAuditPaneNamesTheClickedAreaAndTheFloodingGaugesFlags) {
    std::string bitmaps = GetParam() == Backend::native ? std::string(ART_FIXTURE_DIR) + "/keyflood" : "";
    std::vector<host::serve::LoadedGauge> gauges;
    gauges.push_back(host::panel::load_gauge_file(testing_support::module_path(GetParam(), "Keyflood"), bitmaps));
    bitmaps = GetParam() == Backend::native ? std::string(ART_FIXTURE_DIR) + "/minidial" : "";
    gauges.push_back(host::panel::load_gauge_file(testing_support::module_path(GetParam(), "Minidial"), bitmaps));
    server = std::make_unique<RunningServer>(std::move(gauges), patient_limits());
    server->server->session().mouse().set_clock(presses.clock());
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port);
    client->set_read_timeout(kPatience);

    json before = state()["audit"];
    EXPECT_EQ(before["audited"], 1) << "the first frame, run as the session starts";
    for (int i = 0; i < 3; ++i) server->server->tick();
    for (const char* action : {"down", "up"}) {
        auto r = client->Post("/api/mouse", json{{"gauge", 1}, {"x", 18}, {"y", 20}, {"action", action}}.dump(),
                              "application/json");
        ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
    }
    server->server->tick();
    json audit = state()["audit"];
    EXPECT_GE(audit["audited"].get<int>(), 5) << "the pane follows the ticks";
    ASSERT_FALSE(audit["frames"].empty());
    ASSERT_LE(audit["frames"].size(), host::limits::kAuditFramesShown);
    // The newest frame that has a click names the dial's area and what its handler sent.
    std::string clicked;
    for (const json& f : audit["frames"])
        if (f["clicked"].get<bool>())
            for (const json& line : f["lines"]) clicked += line.get<std::string>() + "\n";
    EXPECT_NE(clicked.find("Minidial area 1 \"Dial, one step round\""), std::string::npos) << clicked;
    EXPECT_NE(clicked.find("key event 66462 adf_tenths_inc value 0; sound"), std::string::npos) << clicked;
    std::map<std::string, int> flags;
    for (const json& f : audit["flags"]) {
        EXPECT_EQ(f["gauge"], "Keyflood") << "the dial raises none";
        ++flags[f["flag"].get<std::string>()];
    }
    EXPECT_EQ(flags, (std::map<std::string, int>{{"flood", 1}, {"unknown-token", 1}, {"looked-up-undeclared", 1},
                                                 {"text-overflow", 1}}));
    for (const json& f : audit["flags"])
        if (f["flag"] == "flood") EXPECT_GE(f["count"].get<int>(), 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, FixtureGaugeServe, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace serve_tests
