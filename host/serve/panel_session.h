// The live panel without its web page, on the one panel engine (host/engine/panel_engine.h):
// the page's input becomes engine steps, the engine runs the gauges with the simulator model
// behind them, and the session keeps what a page adds, each job in a part of its own: the
// clock that ticks it (18 ticks per second when the server drives it), the mouse and the holds
// a page owns, the pictures, the recording of the steps the engine applied, the model's
// controls; the gauges themselves, their state for the page and the log are here.
// Thread-safe: the server's request threads and its tick thread share one session, under the
// one locking rule of session_core.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/audit.h"
#include "host/engine/panel_engine.h"
#include "host/gauge/hold_repeat.h"
#include "host/model/sim_model.h"
#include "host/render/frame_renderer.h"
#include "host/serve/refusal.h"
#include "host/serve/session_clock.h"
#include "host/serve/session_controls.h"
#include "host/serve/session_core.h"
#include "host/serve/session_mouse.h"
#include "host/serve/session_pictures.h"
#include "host/serve/session_recording.h"
#include "host/serve/session_world.h"

namespace host::serve {

using host::kRepeatDelay;
using host::kRepeatEvery;

// The model, by the names the live panel uses.
using model::EventOutcome;
using model::HostValue;
using model::ModelRow;
using model::SimModel;
using model::model_table;
using model::model_table_markdown;
using model::Op;
using model::Radio;
using model::Trigger;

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

// The audit pane: the last frames that did something new (who looked up, sent and played
// what, in the lines `run --audit` prints), and the flags raised so far.
struct AuditPane {
    struct Frame {
        int frame = 0;
        bool clicked = false;
        std::vector<std::string> lines;  // the header first
    };
    struct Flag {
        std::string flag, gauge, what, detail;
        uint64_t count = 0;
        int first_frame = 0;
    };
    std::vector<Frame> frames;  // oldest first, at most limits::kAuditFramesShown
    std::vector<Flag> flags;    // at most limits::kAuditFlagsShown
    std::size_t more_flags = 0;  // raised but not listed
    int audited = 0;             // frames the audit has seen, the install aside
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
    std::optional<WorldView> world;  // serve --world only
    AuditPane audit;
};

class PanelSession {
public:
    // Installs every gauge and runs its first frame. Throws HostError. `replay`: the `gaugehost
    // run` command line, before its script, that replays the recording; empty: `run FILES...`.
    // `flight`: the world the engine flies (serve --world), or null.
    explicit PanelSession(std::vector<LoadedGauge> gauges, std::string replay = {}, RecordingLimits limits = {},
                          std::shared_ptr<world::Flight> flight = {});
    ~PanelSession();
    PanelSession(const PanelSession&) = delete;
    PanelSession& operator=(const PanelSession&) = delete;

    SessionClock& clock() { return clock_; }
    SessionMouse& mouse() { return mouse_; }
    SessionPictures& pictures() { return pictures_; }
    const SessionPictures& pictures() const { return pictures_; }
    SessionRecording& recording() { return recording_; }
    const SessionRecording& recording() const { return recording_; }
    SessionControls& controls() { return controls_; }
    SessionWorld& world() { return world_; }
    const SessionNews& news() const { return core_.news; }
    // The server stops: the pages' waits end at once.
    void end_waits() { core_.news.close(); }

    std::size_t gauge_count() const { return core_.engine.size(); }
    // Gauge `i` as `fresh`, a new load of its module file, once its trial passed (the engine's
    // replace: a new build of the same gauge is given the session first, so it stands as the
    // old one did), then in the old one's place (its hold let go, the recording stopped, the
    // layout counted anew when the size, name or mouse areas changed), and logged. When the new
    // one fails anywhere in its trial, the old one runs on untouched and the log says why in
    // one line. Each returns the one line it logged ("panel ..." or "error ..."), for the terminal.
    std::string replace(std::size_t i, LoadedGauge fresh);
    // Gauge `i`'s module file changed but could not be loaded: one line in the log.
    std::string reload_failed(std::size_t i, const std::string& why);
    // Gauge `i`'s module file was taken away: one line in the log; the gauge runs on.
    std::string file_gone(std::size_t i);

    // Draws the pictures that are due, so each gauge's `frame` names its current picture.
    PanelState state(std::size_t newest_log_entries);
    SimModel model() const;
    // A line for the log that no gauge caused: a panel.cfg warning.
    void note(const std::string& text);
    std::vector<LogEntry> log() const;
    // Log entries after `seq`, at most `limit` of the newest.
    std::vector<LogEntry> log_after(uint64_t seq, std::size_t limit) const;
    // The run command line, before its script, that replays the recording; fixed at the start.
    const std::string& replay() const { return replay_; }

private:
    class Watcher;  // the session's own observer of the engine: the log and the pictures
    std::string reload_failed_locked(std::size_t i, const std::string& why);

    std::string replay_;
    SessionCore core_;
    SessionRecording recording_;
    SessionPictures pictures_;
    SessionMouse mouse_;
    SessionClock clock_;
    SessionWorld world_;
    SessionControls controls_;
    std::unique_ptr<Watcher> watcher_;
    // Who did what, for the audit pane; told each frame under the core's lock.
    std::unique_ptr<engine::Audit> audit_;
    std::unique_ptr<engine::AuditTable> audit_table_;
    std::deque<AuditPane::Frame> audit_frames_;
};

}  // namespace host::serve
