// A live panel whose one gauge makes the CPU emulator abort goes on serving the other.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/serve/panel_server.h"
#include "host/gauge/gauge_loader.h"
#include "tests/hostile/hostile_support.h"

namespace hostile {
namespace {

using nlohmann::json;

host::serve::LoadedGauge load(const std::string& path) {
    host::serve::LoadedGauge g;
    g.file = std::filesystem::path(path).filename().string();
    g.host = host::load_gauge(path);
    return g;
}

TEST(PanelIsolation, AGaugeThatAbortsTheEmulatorStopsAloneAndThePanelServesTheOther) {
    std::string dir = (std::filesystem::temp_directory_path() / ("isolation-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    PatchedModule m;
    const host::MouseArea& area = m.handled_area();
    m.put(static_cast<uint32_t>(area.handler), {0xFF, 0xD8});  // far call through a register
    std::string broken = m.write(dir + "/Brevanolis.gau");

    std::vector<host::serve::LoadedGauge> gauges;
    gauges.push_back(load(broken));
    gauges.push_back(load(std::string(GAU_DIR) + "/TESMORA.gau"));
    host::serve::ServeOptions options;
    options.port = 0;
    options.tick_thread = false;
    host::serve::PanelServer server(std::move(gauges), options);
    int port = server.bind();
    std::thread thread([&] { server.run(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!server.running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(server.running()) << "the server did not start within 60 s";
    httplib::Client client("127.0.0.1", port);
    // Longer than the host's own bound on a worker's reply, with room for a busy machine.
    client.set_read_timeout(std::chrono::seconds(120));

    auto click = client.Post("/api/mouse",
                             json{{"gauge", 0}, {"x", area.x + area.width / 2}, {"y", area.y + area.height / 2},
                                  {"action", "down"}}
                                 .dump(),
                             "application/json");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->status, 409) << click->body;
    EXPECT_NE(click->body.find("worker process"), std::string::npos) << click->body;

    for (int i = 0; i < 5; ++i) server.tick();
    auto frame = client.Get("/api/frame/1.png");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 200);
    EXPECT_GT(frame->body.size(), 100u);
    auto state = client.Get("/api/state");
    ASSERT_TRUE(state);
    ASSERT_EQ(state->status, 200);
    json s = json::parse(state->body);
    EXPECT_NE(s.dump().find("worker process"), std::string::npos) << "the stopped gauge says why";

    server.stop();
    thread.join();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hostile
