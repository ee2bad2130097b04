// A PanelServer with both gauges (or those given) on an ephemeral loopback port, serving on its own thread;
// ticks are the test's to drive.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "host/serve/panel_server.h"
#include "tests/serve/serve_fixture.h"

namespace serve_tests {

// Limits no test outlasts: only what a test does ends a connection, however slowly a busy
// machine runs it.
inline host::serve::ServeOptions patient_limits() {
    host::serve::ServeOptions options;
    options.limits.head_time = options.limits.body_time = options.limits.keep_alive = options.limits.write_time =
        std::chrono::minutes(10);
    return options;
}

struct RunningServer {
    explicit RunningServer(host::serve::ServeOptions options = {}) : RunningServer(both_gauges(), std::move(options)) {}
    RunningServer(std::vector<host::serve::LoadedGauge> gauges, host::serve::ServeOptions options) {
        options.port = 0;
        options.tick_thread = false;
        server = std::make_unique<host::serve::PanelServer>(std::move(gauges), options);
        port = server->bind();
        thread = std::thread([this] { server->run(); });
        EXPECT_TRUE(wait_until([this] { return server->running(); })) << "the server never started";
    }
    ~RunningServer() {
        server->stop();
        if (thread.joinable()) thread.join();
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    std::unique_ptr<host::serve::PanelServer> server;
    std::thread thread;
    int port = 0;
};

}  // namespace serve_tests
