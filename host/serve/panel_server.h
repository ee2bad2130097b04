// `gaugehost serve`: the loaded gauges flown live in a browser. One page, its state as JSON,
// frames as PNG from the host's renderer, mouse input through the gauges' mouse areas, and the
// simulator model of sim_model.h behind them, all ticking at 18 ticks per second.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/gauge_host.h"
#include "host/render/frame_renderer.h"
#include "host/serve/sim_model.h"

namespace httplib {
class Server;
}

namespace host::serve {

inline constexpr int kTicksPerSecond = 18;
// A held knob first repeats after this many ticks, then every kRepeatEvery ticks.
inline constexpr int kRepeatDelay = 8;
inline constexpr int kRepeatEvery = 3;
// A hold the page never released (closed tab) ends by itself.
inline constexpr int kHoldLimit = 20 * kTicksPerSecond;

struct ServeOptions {
    std::string bind = "127.0.0.1";
    int port = 8418;  // 0: any free port
    bool allow_remote = false;
    bool tick_thread = true;  // false: the caller drives tick()
};

struct LoadedGauge {
    std::string file;
    std::unique_ptr<GaugeHost> host;
    render::BitmapStore::Fetch fetch;  // its bitmaps, for the renderer
};

// 127.0.0.0/8, ::1 and "localhost".
bool is_loopback(const std::string& address);

struct LogEntry {
    uint64_t seq = 0;
    uint64_t tick = 0;
    std::string kind;  // "key", "sound", "mouse", "page", "error"
    std::string text;
};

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

    // One tick: the clock, held-button repeats, a frame of each gauge, key events applied.
    void tick();

    // For tests and the tool: the state as the page sees it.
    std::string state_json();
    std::vector<LogEntry> log() const;
    SimModel model() const;

private:
    struct Gauge;
    struct Hold {
        int32_t x = 0, y = 0;
        int area = -1;
        bool repeats = false;
        uint64_t down_tick = 0;
    };

    void routes();
    void frame_locked(Gauge& g);
    void drain_locked(Gauge& g);
    void publish_locked(Gauge& g);
    void add_log_locked(std::string kind, std::string text);
    std::vector<uint8_t> frame_png(std::size_t gauge);

    ServeOptions options_;
    std::vector<std::unique_ptr<Gauge>> gauges_;
    std::unique_ptr<render::TextRenderer> text_;
    std::unique_ptr<httplib::Server> http_;
    SimModel model_;
    mutable std::mutex mutex_;
    std::deque<LogEntry> log_;
    uint64_t log_seq_ = 0;
    uint64_t sounds_ = 0;
    uint64_t frames_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread ticker_;
};

// `gaugehost serve [--port N] [--bind ADDR --allow-remote] FILES...`; returns the exit code.
int serve_main(int argc, char** argv);

}  // namespace host::serve
