// A live panel whose one gauge makes the CPU emulator abort goes on serving the other.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "frame/sim_ids.h"
#include "host/engine/panel_engine.h"
#include "host/serve/panel_server.h"
#include "host/gauge/gauge_loader.h"
#include "tests/hostile/hostile_support.h"

namespace hostile {
namespace {

using nlohmann::json;

// Keeps the bare file name for the panel but loads from the whole path. The result owns its host,
// so it is moved into the gauge list.
host::serve::LoadedGauge load(const std::string& path) {
    host::serve::LoadedGauge g;
    g.file = std::filesystem::path(path).filename().string();
    g.host = host::load_gauge(path);
    return g;
}

TEST(PanelIsolation, AGaugeThatAbortsTheEmulatorStopsAloneAndThePanelServesTheOther) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    std::string dir = (std::filesystem::temp_directory_path() / ("isolation-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    PatchedModule m;
    const host::MouseArea& area = m.handled_area();
    // Only the click handler is patched, so the module still loads and its worker dies at the
    // first press that reaches this code.
    m.put(static_cast<uint32_t>(area.handler), {0xFF, 0xD8});  // far call through a register
    std::string broken = m.write(dir + "/Brevanolis.gau");

    std::vector<host::serve::LoadedGauge> gauges;
    // The order sets the numbers used in the requests below: the broken gauge is 0 and TESMORA is
    // 1.
    gauges.push_back(load(broken));
    gauges.push_back(load(std::string(GAU_DIR) + "/TESMORA.gau"));
    host::serve::ServeOptions options;
    // Port 0 lets the system pick a free port, which bind() returns; the client needs that number,
    // so bind() comes before run().
    options.port = 0;
    // Without the tick thread the model moves only when the test calls tick(), so the number of
    // ticks is fixed.
    options.tick_thread = false;
    host::serve::PanelServer server(std::move(gauges), options);
    int port = server.bind();
    // run() holds its thread until stop(), hence a thread of its own. It captures the server by
    // reference and is joined before the server goes out of scope.
    std::thread thread([&] { server.run(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!server.running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(server.running()) << "the server did not start within 60 s";
    httplib::Client client("127.0.0.1", port);
    // Longer than the host's own bound on a worker's reply, with room for a busy machine.
    client.set_read_timeout(std::chrono::seconds(120));

    // The press lands in the middle of the patched handler's area. The server answers 409 with the
    // reason in the body, so the request itself still succeeds.
    auto click = client.Post("/api/mouse",
                             json{{"gauge", 0}, {"x", area.x + area.width / 2}, {"y", area.y + area.height / 2},
                                  {"action", "down"}}
                                 .dump(),
                             "application/json");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->status, 409) << click->body;
    EXPECT_NE(click->body.find("worker process"), std::string::npos) << click->body;

    // Every later press on it says the same end, not a broken connection of its own.
    for (const char* action : {"down", "up"}) {
        auto again = client.Post("/api/mouse",
                                 json{{"gauge", 0}, {"x", area.x}, {"y", area.y}, {"action", action}}.dump(),
                                 "application/json");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 409) << again->body;
        // Comparing whole bodies shows that the first end is kept and repeated, for a release as
        // well as for a press.
        EXPECT_EQ(again->body, click->body) << action;
    }

    for (int i = 0; i < 5; ++i) server.tick();
    auto frame = client.Get("/api/frame/1.png");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 200);
    // The size check tells a real picture from an empty body sent with status 200.
    EXPECT_GT(frame->body.size(), 100u);
    auto state = client.Get("/api/state");
    ASSERT_TRUE(state);
    ASSERT_EQ(state->status, 200);
    json s = json::parse(state->body);
    // The whole state is searched as text, so the test does not depend on which field carries the
    // reason.
    EXPECT_NE(s.dump().find("worker process"), std::string::npos) << "the stopped gauge says why";

    // stop() has to come before join(), or the join would wait for a run() that does not end.
    server.stop();
    thread.join();
    std::filesystem::remove_all(dir);
}

// A frame goes to both workers at once; the one whose module aborts the emulator inside it ends
// that gauge alone, whether its answer is taken before the other's or after, and the other
// gauge's frame is taken whole, then and in the frames after.
TEST(PanelIsolation, AWorkerThatDiesMidFrameStopsItsGaugeAloneWhileTheOthersFrameIsTaken) {
    const std::string dir = (std::filesystem::temp_directory_path() / ("midframe-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    PatchedModule m;
    // The loop does not stop at the first match, so this ends up at the last string element whose
    // first callback is set.
    const host::ElementInfo* text = nullptr;
    for (const host::ElementInfo& e : m.map().elements)
        if (e.kind == host::ElementKind::kString && !e.callbacks.empty() && e.callbacks[0] != 0) text = &e;
    ASSERT_NE(text, nullptr) << "no string element with a callback";
    // This callback is run for a frame and not for loading, so the worker starts normally and dies
    // while a frame is being drawn.
    m.put(static_cast<uint32_t>(text->callbacks[0]), {0xFF, 0xDD});
    const std::string broken = m.write(dir + "/Brevanolis.gau");
    const std::string good = std::string(GAU_DIR) + "/TESMORA.gau";

    // Both kinds of news go into one list, so a single vector shows what happened to which gauge
    // and in what order.
    struct Told : host::engine::StepObserver {
        std::vector<std::string> lines;
        void drawn(std::size_t i) override { lines.push_back("drawn " + std::to_string(i)); }
        void failed(std::size_t i, const std::string& what) override {
            lines.push_back("failed " + std::to_string(i) + ": " + what);
        }
    };
    // Both orders are run because the dead worker's answer may be taken before or after the good
    // one.
    for (bool broken_first : {true, false}) {
        SCOPED_TRACE(broken_first ? "the broken gauge first" : "the broken gauge second");
        std::vector<host::panel::LoadedGauge> gauges;
        for (const std::string& file : broken_first ? std::vector{broken, good} : std::vector{good, broken}) {
            host::panel::LoadedGauge g;
            g.file = file;
            g.host = host::load_gauge(file);
            gauges.push_back(std::move(g));
        }
        // The two indexes are always 0 and 1 in some order, so 1 - bad is the gauge that must
        // survive.
        const std::size_t bad = broken_first ? 0 : 1, other = 1 - bad;
        host::engine::PanelEngine engine(std::move(gauges), {.isolate_failures = true});
        Told told;
        // The engine is given the address of the observer, which therefore has to live as long as
        // steps are applied.
        engine.observe(&told);
        engine.install();
        engine.apply({.kind = host::engine::Step::Kind::set, .token = sim::var::supply, .value = 1});
        engine.apply({.kind = host::engine::Step::Kind::frame});
        // One line for each gauge, and in gauge order, since the lines are indexed by gauge below.
        // A different count ends the test before that indexing.
        ASSERT_EQ(told.lines.size(), 2u);
        const std::string& failure = told.lines[bad];
        // rfind with position 0 asks whether the text starts with this. The text stops at
        // "during", so the operation named after it is left open.
        EXPECT_EQ(failure.rfind("failed " + std::to_string(bad) + ": Brevanolis.gau: the module's worker process was "
                                "ended by signal 6 (SIGABRT) during", 0),
                  0u)
            << failure;
        EXPECT_EQ(told.lines[other], "drawn " + std::to_string(other));
        EXPECT_EQ(engine.views(other).size(), engine.gauge(other).host->elements().size());
        // Cutting after the first ": " drops the observer's own "failed 0: " and leaves the
        // engine's message.
        EXPECT_EQ(engine.failure(bad), failure.substr(failure.find(": ") + 2));

        // The other gauge goes on, its answers in step with its requests.
        const std::vector<host::ElementView> first = engine.views(other);
        told.lines.clear();
        for (int i = 0; i < 3; ++i) engine.apply({.kind = host::engine::Step::Kind::frame});
        // Three frames give exactly three lines, all for the good gauge: the stopped one is
        // neither drawn nor reported again.
        EXPECT_EQ(told.lines, std::vector<std::string>(3, "drawn " + std::to_string(other)));
        EXPECT_EQ(engine.views(other).size(), first.size());
        // A point outside the areas answers -1. Had an old frame answer been left unread, this
        // click would get that one instead.
        EXPECT_EQ(engine.gauge(other).host->click(-5, -5), -1);
    }

    // Not isolated, the step fails with the dead worker's line, and the other gauge's answer,
    // already out, is still taken: its next operation gets its own answer.
    std::vector<host::panel::LoadedGauge> gauges;
    for (const std::string& file : {broken, good}) {
        host::panel::LoadedGauge g;
        g.file = file;
        g.host = host::load_gauge(file);
        gauges.push_back(std::move(g));
    }
    // With default options a failing gauge is not set aside: the error leaves apply() as a
    // HostError.
    host::engine::PanelEngine engine(std::move(gauges));
    engine.install();
    engine.apply({.kind = host::engine::Step::Kind::set, .token = sim::var::supply, .value = 1});
    // Stays empty if nothing is thrown, and then the search below fails.
    std::string message;
    try {
        engine.apply({.kind = host::engine::Step::Kind::frame});
    } catch (const host::HostError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("Brevanolis.gau: the module's worker process was ended by signal 6 (SIGABRT)"),
              std::string::npos)
        << message;
    // The host is driven directly here, past the engine, so its next answers show whether the pipe
    // to its worker is still in step.
    host::GaugeHost& tesmora = *engine.gauge(1).host;
    EXPECT_EQ(tesmora.frame().size(), tesmora.elements().size());
    EXPECT_EQ(tesmora.click(-5, -5), -1);
    std::filesystem::remove_all(dir);
}

// The engine after a gauge's worker died: each later step on that gauge runs nothing of it and
// leaves the worker's end as its failure, told once; the other gauge goes on.
struct Failures : host::engine::StepObserver {
    // Gauge index and message of each failure in the order told; drawn gauges are not recorded.
    std::vector<std::pair<std::size_t, std::string>> told;
    void failed(std::size_t gauge, const std::string& what) override { told.emplace_back(gauge, what); }
};

TEST(PanelIsolation, EveryStepAfterAGaugeStoppedKeepsTheWorkersEnd) {
    std::string dir = (std::filesystem::temp_directory_path() / ("after-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    PatchedModule m;
    const host::MouseArea& area = m.handled_area();
    m.put(static_cast<uint32_t>(area.handler), {0xFF, 0xD8});
    // Both entries exist from the start and only their hosts are filled in. The steps below
    // address the first one as "gauge00".
    std::vector<host::panel::LoadedGauge> gauges(2);
    gauges[0].host = host::load_gauge(m.write(dir + "/Brevanolis.gau"));
    gauges[1].host = host::load_gauge(std::string(GAU_DIR) + "/TESMORA.gau");
    host::engine::PanelEngine engine(std::move(gauges), {.isolate_failures = true});
    Failures failures;
    engine.observe(&failures);
    engine.install();
    using Kind = host::engine::Step::Kind;
    const int x = area.x + area.width / 2, y = area.y + area.height / 2;
    EXPECT_TRUE(engine.apply({.kind = Kind::click, .x = x, .y = y, .gauge = "gauge00"}).failed);
    // A copy taken right after the first failure, the text every later step is compared with.
    const std::string end = engine.failure(0);
    ASSERT_NE(end.find("Brevanolis.gau: the module's worker process was ended by signal"), std::string::npos) << end;
    // Steps that name the stopped gauge are mixed with frames and a set that go to the whole
    // panel, since both routes can reach the dead worker.
    const host::engine::Step later[] = {
        {.kind = Kind::frame},
        {.kind = Kind::draw, .gauge = "gauge00"},
        {.kind = Kind::click, .x = x, .y = y, .gauge = "gauge00"},
        {.kind = Kind::press, .x = x, .y = y, .gauge = "gauge00"},
        {.kind = Kind::hold, .x = x, .y = y, .gauge = "gauge00"},
        {.kind = Kind::release, .gauge = "gauge00"},
        {.kind = Kind::set, .token = 773, .value = 1},
        {.kind = Kind::frame, .count = 3},
    };
    for (const host::engine::Step& step : later) {
        EXPECT_NO_THROW(engine.apply(step)) << gaugehost::describe(step);
        EXPECT_EQ(engine.failure(0), end) << gaugehost::describe(step);
    }
    // The press and hold steps above must not leave the stopped gauge marked as held.
    EXPECT_FALSE(engine.held(0));
    EXPECT_TRUE(engine.failure(1).empty()) << engine.failure(1);
    // Eight more steps ran on the panel, yet the observer heard of the failure only once.
    ASSERT_EQ(failures.told.size(), 1u);
    EXPECT_EQ(failures.told[0], std::make_pair(std::size_t{0}, end));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hostile
