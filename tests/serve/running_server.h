// A PanelServer with both gauges on an ephemeral loopback port, serving on its own thread;
// ticks are the test's to drive.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "host/serve/panel_server.h"
#include "tests/serve/serve_fixture.h"

namespace serve_tests {

struct RunningServer {
    explicit RunningServer(host::serve::ServeOptions options = {}) {
        options.port = 0;
        options.tick_thread = false;
        server = std::make_unique<host::serve::PanelServer>(both_gauges(), options);
        port = server->bind();
        thread = std::thread([this] { server->run(); });
        for (int i = 0; i < 500 && !server->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
