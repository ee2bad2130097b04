// The fixture gauge (tests/fixtures/gauges/minidial) on the live panel over HTTP, on both
// backends: loaded as `gaugehost serve` loads a module file, its dial named by the names
// file beside it, its state and pictures following each step.
#include <gtest/gtest.h>

#include <httplib.h>

#include <nlohmann/json.hpp>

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
        server->server->session().set_clock(presses.clock());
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

INSTANTIATE_TEST_SUITE_P(Backends, FixtureGaugeServe, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace serve_tests
