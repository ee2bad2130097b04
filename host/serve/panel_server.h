// `gaugehost serve`: the panel session of panel_session.h flown live in a browser. One page,
// its state pushed over an event stream, frames as PNG, mouse input and page controls as small
// JSON posts; a tick thread drives the session at 18 ticks per second.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/event_stream.h"
#include "host/serve/http_guard.h"
#include "host/serve/input_order.h"
#include "host/serve/layout_edit.h"
#include "host/serve/module_watch.h"
#include "host/serve/panel_session.h"
#include "host/serve/request_policy.h"
#include "host/serve/route.h"
#include "host/serve/served_window.h"

namespace host::serve {

struct ServeOptions {
    std::string bind = "127.0.0.1";
    int port = 8418;  // 0: any free port
    bool allow_remote = false;
    std::vector<std::string> allow_hosts;  // names the Host header may carry besides the bound ones
    bool tick_thread = true;  // false: the caller drives tick()
    // serve --watch: one for each gauge, looked at on the tick; empty: nothing is watched.
    std::vector<WatchedModule> watch;
    // serve --edit: the panel.cfg the window came from; the edit routes exist only with it.
    std::optional<EditSource> edit;
    // Where each reload, failed load or file taken away is told as well, one line each (the
    // terminal); null: only the page's log.
    std::ostream* watch_lines = nullptr;
    HttpLimits limits;
    // serve --world: the flight the engine flies before each frame; null without.
    std::shared_ptr<world::Flight> flight;
    std::vector<std::string> notes;  // lines for the page's log at start (the world's left-out lines)
};

class PanelServer {
public:
    // Installs every gauge and runs its first frame. Throws HostError.
    PanelServer(std::vector<LoadedGauge> gauges, ServeOptions options, std::optional<ServedWindow> window = {});
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // Binds the socket; returns the port. Throws HostError (also for a refused address).
    int bind();
    // Serves until stop(); starts the tick thread if the options ask for it.
    void run();
    void stop();
    // stop() without waiting for the tick thread, which may call it.
    void halt();
    bool running() const;

    // One tick of the session, after putting in place the watched modules that changed; once
    // the layout mode wants the window loaded again, a few ticks on it stops serving.
    void tick();
    // Whether run() returned for the window to be loaded again from its panel.cfg.
    bool reload_wanted() const { return edit_ && edit_->reload_wanted(); }
    PanelSession& session() { return session_; }

    std::vector<LogEntry> log() const { return session_.log(); }
    SimModel model() const { return session_.model(); }
    int open_streams() const { return streams_.open(); }
    ServerFacts facts() const { return streams_.facts(); }
    std::size_t open_connections() const { return http_ ? http_->open_connections() : 0; }
    std::size_t peak_held_bytes() const { return http_ ? http_->peak_held_bytes() : 0; }

private:
    // Registers every row of rows_ behind the request policy and one error answer.
    void routes();
    // The row a POST's path names, for the request policy; null for none.
    const Route* post_row(const std::string& path) const;

    ServeOptions options_;
    std::optional<ServedWindow> window_;
    std::vector<uint8_t> window_png_;  // the background, encoded once
    RequestPolicy policy_;
    PanelSession session_;
    std::atomic<bool> stopping_{false};
    EventStreams streams_;
    InputOrder order_;
    PanelParts panel_;  // what the routes see of all this
    std::vector<const Route*> rows_;  // every table of route.h, in order
    std::unique_ptr<GuardedServer> http_;
    std::optional<ModuleWatch> watch_;
    std::unique_ptr<LayoutEdit> edit_;
    int reload_ticks_ = 0;  // ticks since the layout mode asked for the reload
    std::thread ticker_;
};

}  // namespace host::serve
