// What every part of a live session shares: the one engine (the gauges and the model behind
// them), the log, each gauge's label, the news the pages wait for, and the one lock.
//
// The locking rule, for every part (clock, mouse, pictures, recording, controls, the session's
// gauges): each public function of a part takes `mutex` once and holds it to its end; a
// function named *_locked, and every engine observer (called from inside the engine's steps),
// runs under it and never takes it. `news.mutex` is taken after `mutex`, never before, and
// never held while waiting for it: a page waiting for news or taking a finished picture never
// waits for a tick in progress.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/engine/panel_engine.h"
#include "host/panel/loaded_gauge.h"
#include "host/serve/session_news.h"
#include "host/world/flight.h"

namespace host::serve {

inline constexpr int kTicksPerSecond = 18;
// A hold ends by itself once its page stops confirming it (closed tab, lost connection): the
// page sends a heartbeat several times a second while a button is down.
inline constexpr int kHoldSilence = kTicksPerSecond;
// Presses one gauge takes in a tick's time; more are dropped, not queued: the gauge draws one
// frame per tick, and no person clicks faster than this.
inline constexpr int kPressesPerTick = 2;

using panel::LoadedGauge;

struct LogEntry {
    uint64_t seq = 0;
    uint64_t tick = 0;
    std::string kind;  // "key", "sound", "mouse", "page", "error", "panel"
    std::string text;
};

struct SessionCore {
    // `flight`: serve --world's, flown by the engine before each frame; null without.
    SessionCore(std::vector<LoadedGauge> gauges, std::shared_ptr<world::Flight> flight);

    engine::PanelEngine engine;
    mutable std::mutex mutex;
    SessionNews news;
    std::vector<std::string> labels;  // each gauge in the log and on the page
    std::deque<LogEntry> log;         // the newest entries
    uint64_t log_seq = 0;
    uint64_t sounds = 0;  // sounds the gauges played
    uint64_t layout = 0;  // counts the changes of the gauges' sizes, names and mouse areas

    model::SimModel& model() { return *engine.model(); }
    const model::SimModel& model() const { return *engine.model(); }
    // Two copies of one gauge are told apart by number, a panel.cfg's gauges by their line.
    void label_gauges();
    // A log line (whatever is logged, the pages hear of), and a change without one.
    void add_log_locked(std::string kind, std::string text);
    void changed_locked() { news.changed(model().ticks()); }
};

}  // namespace host::serve
