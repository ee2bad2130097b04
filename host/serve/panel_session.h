// The live panel without its web page, on the one panel engine (host/engine/panel_engine.h):
// the page's input becomes engine steps, the engine runs the gauges with the simulator model
// behind them, and the session keeps what a page adds: the clock that ticks it (18 ticks per
// second when the server drives it), holds owned by a page, pictures, the log and the
// recording of the steps the engine applied. Thread-safe: the server's request threads and its
// tick thread share one session.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/panel_engine.h"
#include "host/gauge/hold_repeat.h"
#include "host/model/sim_model.h"
#include "host/panel/loaded_gauge.h"
#include "host/render/frame_renderer.h"
#include "host/serve/session_holds.h"
#include "host/serve/session_news.h"
#include "host/serve/session_pictures.h"
#include "host/serve/session_recorder.h"

namespace host::render {
class TextRenderer;
}

namespace host::serve {

inline constexpr int kTicksPerSecond = 18;
using host::kRepeatDelay;
using host::kRepeatEvery;
// A hold ends by itself once its page stops confirming it (closed tab, lost connection): the
// page sends a heartbeat several times a second while a button is down.
inline constexpr int kHoldSilence = kTicksPerSecond;
// Presses one gauge takes in a tick's time; more are dropped, not queued: the gauge draws one
// frame per tick, and no person clicks faster than this.
inline constexpr int kPressesPerTick = 2;

// The record of a loaded gauge and the model, by the names the live panel uses.
using panel::LoadedGauge;
using model::EventOutcome;
using model::HostValue;
using model::ModelRow;
using model::SimModel;
using model::model_table;
using model::model_table_markdown;
using model::Op;
using model::Radio;
using model::Trigger;

struct LogEntry {
    uint64_t seq = 0;
    uint64_t tick = 0;
    std::string kind;  // "key", "sound", "mouse", "page", "error", "panel"
    std::string text;
};

// A request the live panel does not take, with one line saying why: the serve layer's one
// error; the server answers it with the reason's status.
class Refusal : public std::runtime_error {
public:
    enum class Reason { unknown_gauge, not_found, bad_input, gauge_stopped, conflict };
    Refusal(Reason why, const std::string& what) : std::runtime_error(what), reason(why) {}
    Reason reason;
};

struct PressResult {
    bool dropped = false;  // beyond kPressesPerTick in this tick: not given to the gauge
    int area = -1;         // the mouse area clicked, -1 for none
    bool repeats = false;  // the area repeats while held
    uint64_t sounds = 0;   // sounds the click played
};

// What the page shows, copied out under the lock.
struct GaugeState {
    struct Area {
        std::size_t index;
        MouseArea area;
        std::string name;  // what the control does, "area N" when the gauge's names are unknown
        std::optional<render::Rect> place;  // placed gauges: the window pixels that reach it, if any
    };
    struct Text {
        std::size_t element;
        uint32_t token;
        std::string text;
        bool hidden;
        bool in_sight;  // drawn and not under a mask (a dark screen)
    };
    std::string name, file, runtime;
    std::string label;  // the name, numbered when the panel holds the gauge more than once
    int width = 0, height = 0;  // the gauge's own pixels
    std::string line;                   // as LoadedGauge
    std::optional<render::Rect> place;  // placed gauges: window pixels; the picture has this size
    uint64_t frame = 0;    // the frame the current picture was drawn in: changes only with the picture
    uint64_t frames = 0;   // frames run
    std::string failure;
    std::vector<Area> areas;  // the clickable ones
    std::vector<Text> texts;  // string elements
    std::optional<engine::HeldButton> held;  // the engine's, as it stands
};

struct PanelState {
    uint64_t layout = 0;  // counts the changes of the gauges' sizes, names and mouse areas
    bool paused = false;
    uint64_t tick = 0;
    uint64_t sounds = 0;
    SimModel model;
    std::vector<GaugeState> gauges;
    std::vector<LogEntry> log;  // the newest entries, oldest first
    RecordingStatus recording;
};

class PanelSession {
public:
    // Installs every gauge and runs its first frame. Throws HostError. `replay`: the `gaugehost
    // run` command line, before its script, that replays the recording; empty: `run FILES...`.
    explicit PanelSession(std::vector<LoadedGauge> gauges, std::string replay = {}, RecordingLimits limits = {});
    ~PanelSession();
    PanelSession(const PanelSession&) = delete;
    PanelSession& operator=(const PanelSession&) = delete;

    // One tick: the clock, silent holds let go, the model published to every gauge, a frame of
    // each, their key events applied, then held buttons' repeats for the next tick. Nothing
    // while paused.
    void tick();

    // The model clock stopped (ticks do nothing) or running; step() is one tick while paused.
    void set_paused(bool paused);
    bool paused() const;
    void step();
    // The model back to its start values; the clock runs on.
    void reset();
    // The model as a JSON document (model_snapshot.h), and one taken back. Throws Refusal.
    std::string save() const;
    void restore(std::string_view saved);

    // (x, y) below are the page's pixels of that gauge: window pixels for a placed gauge
    // (a point outside its place is refused), the gauge's own pixels otherwise.
    // Button down at (x, y) of a gauge: one click, then held for `owner` (a page, "" for none)
    // until release(), release_owner() or kHoldSilence ticks without heartbeat(). Throws Refusal.
    PressResult press(int64_t gauge, int64_t x, int64_t y, const std::string& owner = {});
    // Button up; returns whether a button was held. Throws Refusal.
    bool release(int64_t gauge, int64_t x, int64_t y);
    // The page that holds buttons is still there.
    void heartbeat(const std::string& owner);
    // The page went away: its holds end. Returns how many did.
    int release_owner(const std::string& owner);
    // A press let go at once, for the keyboard and the wheel: a click however late the page's
    // next request comes, never a hold that repeats. Throws Refusal.
    PressResult click(int64_t gauge, int64_t x, int64_t y);
    // The clock presses are counted by (kPressesPerTick in a tick's time); the steady clock
    // unless a test puts its own here, to say when a tick's time has passed.
    using Clock = SessionHolds::Clock;
    void set_clock(Clock now);

    // A page control, or a start value (frequency in kHz, code, ADF kHz); returns why the
    // model refused it.
    std::optional<std::string> set(uint32_t token, double value);
    void set_supply(bool on);
    // A line for the log that no gauge caused: a panel.cfg warning.
    void note(const std::string& text);

    // Gauge `i` as `fresh`, a new load of its module file: installed and drawn, then in the old
    // one's place (its hold let go, the recording stopped, the layout counted anew when the size,
    // name or mouse areas changed), and logged. When the new one fails, the old one runs on and
    // the log says why in one line. Whether it took the old one's place.
    bool replace(std::size_t i, LoadedGauge fresh);
    // Gauge `i`'s module file changed but could not be loaded: one line in the log.
    void reload_failed(std::size_t i, const std::string& why);

    std::size_t gauge_count() const;
    // The gauge's current picture as a PNG, drawn once per frame; a placed gauge's is scaled to
    // its place with pure black transparent. Throws Refusal.
    std::vector<uint8_t> frame_png(std::size_t gauge);
    using Picture = SessionPictures::Picture;
    Picture picture(std::size_t gauge);
    // While a page watches (an event stream is open), each tick draws a gauge's picture right
    // after the gauge's frame and hands it over at once, so a stream can send it without waiting
    // for the rest of the tick or taking the session's lock. Counted: one call per watcher.
    void watch_pictures(bool on);
    using Published = SessionPictures::Published;
    // The newest picture of each gauge that a tick or a click drew; `handed_over` counts the
    // pictures handed over so far, for wait_tick.
    std::vector<Published> published_pictures() const;
    std::vector<Published> published_pictures(uint64_t& handed_over) const;

    // Draws the pictures that are due, so each gauge's `frame` names its current picture.
    PanelState state(std::size_t newest_log_entries);
    std::vector<LogEntry> log() const;
    // Log entries after `seq`, at most `limit` of the newest.
    std::vector<LogEntry> log_after(uint64_t seq, std::size_t limit) const;
    SimModel model() const;

    // The session so far as a `gaugehost run` script, and the output replaying it prints.
    // `frames`: as they stood after that frame (nullopt: now), so two downloads agree.
    std::string recording_script(std::optional<uint64_t> frames = std::nullopt) const;
    std::string recording_expected(std::optional<uint64_t> frames = std::nullopt) const;
    // The same in pieces, each copied out under the lock: where the files end at `frames`, then
    // up to `max` bytes of one of them from `offset` as it stood there.
    SessionRecorder::Cut recording_cut(std::optional<uint64_t> frames = std::nullopt) const;
    std::string recording_piece(SessionRecorder::File file, const SessionRecorder::Cut& cut, std::size_t offset,
                                std::size_t max) const;
    RecordingStatus recording() const;
    // The run command line, before its script, that replays the recording; fixed at the start.
    const std::string& replay() const { return replay_; }

    // Counts every change (tick, input); waits until it passes `seen` or the timeout ends.
    uint64_t wait_change(uint64_t seen, std::chrono::milliseconds timeout) const;
    uint64_t version() const;
    // Waits until the tick passes `seen`, a picture is handed over beyond `seen_pictures`, or
    // the deadline comes.
    void wait_tick(uint64_t seen, uint64_t seen_pictures, std::chrono::steady_clock::time_point deadline) const;

private:
    class Watcher;  // the session's own observer of the engine: the log and the pictures
    void label_gauges();
    void advance_locked();
    // The gauge a page's point aims at, checked: within its place, or its own pixels.
    std::size_t aim_locked(int64_t gauge, int64_t x, int64_t y);
    PressResult press_locked(int64_t index, int64_t x, int64_t y, const std::string& owner, bool hold);
    void release_silent_locked(std::size_t index);
    void end_hold_locked(std::size_t index);
    void reload_failed_locked(std::size_t i, const std::string& why);
    void add_log_locked(std::string kind, std::string text);
    void changed_locked();

    // The session's jobs, each on the one engine: the gauges and the model (engine_), the
    // recording of the steps it applies (recorder_), the pictures the pages watch (pictures_),
    // the pages' holds (holds_); the clock (paused_, tick(), step()) and the log are here.
    std::unique_ptr<engine::PanelEngine> engine_;
    std::vector<std::string> labels_;  // each gauge in the log and on the page
    SessionNews news_;
    std::unique_ptr<SessionRecorder> recorder_;
    std::unique_ptr<SessionPictures> pictures_;
    std::unique_ptr<SessionHolds> holds_;
    std::unique_ptr<Watcher> watcher_;
    mutable std::mutex mutex_;
    std::deque<LogEntry> log_;
    uint64_t log_seq_ = 0;
    uint64_t sounds_ = 0;
    bool paused_ = false;
    uint64_t layout_ = 0;
    std::string replay_;
};

}  // namespace host::serve
