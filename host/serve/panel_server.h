// `gaugehost serve`: the panel session of panel_session.h flown live in a browser. One page,
// its state as JSON, frames as PNG, mouse input and page controls as JSON posts; a tick
// thread drives the session at 18 ticks per second.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/panel_session.h"

namespace httplib {
class Server;
}

namespace host::serve {

struct ServeOptions {
    std::string bind = "127.0.0.1";
    int port = 8418;  // 0: any free port
    bool allow_remote = false;
    bool tick_thread = true;  // false: the caller drives tick()
};

// 127.0.0.0/8, ::1 and "localhost".
bool is_loopback(const std::string& address);

class PanelServer {
public:
    // Installs every gauge and runs its first frame. Throws HostError.
    PanelServer(std::vector<LoadedGauge> gauges, ServeOptions options);
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // Binds the socket; returns the port. Throws HostError (also for a refused address).
    int bind();
    // Serves until stop(); starts the tick thread if the options ask for it.
    void run();
    void stop();
    bool running() const;

    void tick() { session_.tick(); }
    PanelSession& session() { return session_; }

    // The state as the page sees it.
    std::string state_json();
    std::vector<LogEntry> log() const { return session_.log(); }
    SimModel model() const { return session_.model(); }

private:
    void routes();

    ServeOptions options_;
    PanelSession session_;
    std::unique_ptr<httplib::Server> http_;
    std::atomic<bool> stopping_{false};
    std::thread ticker_;
};

}  // namespace host::serve
