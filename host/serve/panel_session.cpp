/*
 * Runs the gauges' engine for the server and gathers what the page shows of it. One mutex,
 * core_.mutex, guards the engine, log, pictures, recording and audit: public methods take it, and
 * functions ending in _locked expect it held. The engine reports back through the Watcher and the
 * audit callback while a step runs, so these write to the log and pictures under the caller's
 * lock. state() copies everything out in one go, so a reader sees one moment of the session.
 * Replacing a gauge refreshes what was derived from the old one before the lock is let go.
 */
#include "host/serve/panel_session.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "frame/sim_ids.h"
#include "host/base/hex.h"
#include "host/limits.h"
#include "host/render/image.h"
#include "host/render/text_sight.h"
#include "host/gauge/control_names.h"

namespace host::serve {
namespace {

// An error as one log line.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// What the page lays out for a gauge: a module loaded again that changes any of it needs a new layout.
// The areas' handler addresses are left out: a native build loads at another address each time.
bool same_layout(const LoadedGauge& a, const LoadedGauge& b) {
    // std::tie holds references into the two areas, so a comparison copies nothing.
    auto seen = [](const MouseArea& m) { return std::tie(m.kind, m.x, m.y, m.width, m.height, m.cursor, m.flags); };
    const auto &x = a.host->mouse_list(), &y = b.host->mouse_list();
    return a.width == b.width && a.height == b.height && a.host->gauge_name() == b.host->gauge_name() &&
           std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [&](const MouseArea& p, const MouseArea& q) { return seen(p) == seen(q); });
}

// The run command that replays a session of these modules, unless one is given.
std::string replay_command(const std::vector<LoadedGauge>& gauges, std::string given) {
    // Stops an empty session before anything is built from the list, even when a command is given.
    if (gauges.empty()) throw HostError("no gauge to serve");
    if (!given.empty()) return given;
    std::string command = "gaugehost run";
    for (const LoadedGauge& g : gauges) command += " " + g.file;
    return command;
}

}  // namespace

// What the session hears from its engine: key events, sounds and stopped gauges for the log,
// and each draw pass, whose picture goes to the watching pages at once.
class PanelSession::Watcher : public engine::StepObserver {
public:
    // The engine calls these from inside install(), apply() and replace(), where the session
    // already holds core_.mutex. They must not take it again, hence the _locked calls throughout.
    explicit Watcher(PanelSession& session) : core_(session.core_), session_(session) {}
    void drawn(std::size_t gauge) override { session_.pictures_.drawn_locked(gauge); }
    void model_changed(std::size_t gauge, const model::EventOutcome& outcome) override {
        core_.add_log_locked("key", core_.labels[gauge] + ": " + outcome.text);
    }
    // The key events go unused here; the log's "key" lines come from model_changed(), which has
    // the outcome's text.
    void events(std::size_t gauge, const std::vector<KeyEvent>&, const std::vector<SoundRequest>& sounds) override {
        for (const SoundRequest& s : sounds) {
            ++core_.sounds;
            core_.add_log_locked("sound", core_.labels[gauge] + ": sound " + s.sound + " (flags " +
                                              hex(s.flags, {.upper = true}) + ")");
        }
    }
    void failed(std::size_t gauge, const std::string& what) override {
        const std::string& label = core_.labels[gauge];
        session_.pictures_.stopped_locked(gauge);
        core_.add_log_locked("error", label + ": stopped: " + what);
        session_.recording_.stop_locked(label + " stopped: the recording ends before it");
    }

private:
    SessionCore& core_;
    PanelSession& session_;
};

PanelSession::PanelSession(std::vector<LoadedGauge> gauges, std::string replay, RecordingLimits limits,
                           std::shared_ptr<world::Flight> flight)
    : replay_(replay_command(gauges, std::move(replay))),
      core_(std::move(gauges), std::move(flight)),
      recording_(core_, replay_, limits),
      pictures_(core_),
      mouse_(core_),
      clock_(core_, mouse_),
      world_(core_),
      controls_(core_, world_),
      watcher_(std::make_unique<Watcher>(*this)) {
    // No other thread can know the session yet, but the _locked functions and the observers below
    // expect the mutex held.
    std::lock_guard lock(core_.mutex);
    core_.engine.observe(&recording_.recorder_locked());
    core_.engine.observe(watcher_.get());
    // The callback uses audit_table_, which is made only afterwards because it needs the audit
    // itself. That holds as long as no frame runs before both exist, so install() and the first
    // step stay at the end.
    audit_ = std::make_unique<engine::Audit>(core_.engine, [this](const engine::AuditFrame& f) {
        std::vector<std::string> lines = audit_table_->block(f);
        if (lines.empty()) return;
        audit_frames_.push_back({f.frame, f.clicked, std::move(lines)});
        // Keeps the newest kAuditFramesShown frames that had lines; a frame without lines takes no
        // place.
        if (audit_frames_.size() > limits::kAuditFramesShown) audit_frames_.pop_front();
    });
    audit_table_ = std::make_unique<engine::AuditTable>(*audit_);
    audit_->name_gauges(core_.labels);
    // Installing stops nothing: a module that fails there fails the session.
    core_.engine.install();
    core_.engine.apply(engine::Step{.kind = engine::Step::Kind::frame});
}

PanelSession::~PanelSession() = default;

std::string PanelSession::replace(std::size_t i, LoadedGauge fresh) {
    LoadedGauge old;  // let go after the lock: an emulated gauge's worker ends with it
    std::lock_guard lock(core_.mutex);
    engine::PanelEngine& engine = core_.engine;
    std::optional<engine::GaugeJournal::Replayed> given{std::in_place};
    // Asked before the move below, which leaves `fresh` empty. A gauge without a host counts as a
    // different one.
    bool same_gauge = fresh.host && fresh.host->gauge_name() == engine.gauge(i).host->gauge_name();
    try {
        old = engine.replace(i, std::move(fresh), &*given);
    } catch (const std::exception& e) {
        // The lock is already held, so this goes to the _locked form; reload_failed() would lock
        // the same mutex again.
        return reload_failed_locked(i, e.what());
    }
    // What was replayed into the new gauge is told only when it bears the old one's name.
    if (!same_gauge) given.reset();
    // Raised only for a visible difference, so a rebuild that changes just the drawing code keeps
    // the page's layout number.
    if (!same_layout(old, engine.gauge(i))) ++core_.layout;
    // Labels are made anew before the audit and the log line below use them, as the new module may
    // bring another name.
    core_.label_gauges();
    audit_->name_gauges(core_.labels);
    mouse_.forget_locked(i);
    // The old module's picture is dropped before the new one is published as drawn; the other way
    // round would throw the new one away.
    pictures_.forget_locked(i);
    pictures_.drawn_locked(i);
    std::string line = core_.labels[i] + ": loaded again from " + engine.gauge(i).file + " (" +
                       engine.gauge(i).host->describe() + ")" + (given ? ", " + given->summary() : std::string());
    core_.add_log_locked("panel", line);
    recording_.stop_locked(core_.labels[i] + " was loaded again: the recording ends before it");
    // The returned line is the log's kind and text together, for a caller that prints it
    // elsewhere.
    return "panel " + line;
}

std::string PanelSession::reload_failed(std::size_t i, const std::string& why) {
    std::lock_guard lock(core_.mutex);
    return reload_failed_locked(i, why);
}

// Expects core_.mutex held. The gauge's file name is read from the engine, which still has the
// earlier gauge.
std::string PanelSession::reload_failed_locked(std::size_t i, const std::string& why) {
    std::string line =
        core_.labels[i] + ": " + core_.engine.gauge(i).file + " changed but stays as it was: " + one_line(why);
    core_.add_log_locked("error", line);
    return "error " + line;
}

// Only the log changes: the engine keeps the gauge it has loaded, and the recording goes on.
std::string PanelSession::file_gone(std::size_t i) {
    std::lock_guard lock(core_.mutex);
    std::string line = core_.labels[i] + ": " + core_.engine.gauge(i).file +
                       " is gone (deleted or renamed); the gauge runs on as loaded, and the file is loaded again "
                       "when it comes back";
    core_.add_log_locked("panel", line);
    return "panel " + line;
}

void PanelSession::note(const std::string& text) {
    std::lock_guard lock(core_.mutex);
    core_.add_log_locked("panel", text);
}

PanelState PanelSession::state(std::size_t newest_log_entries) {
    std::lock_guard lock(core_.mutex);
    engine::PanelEngine& engine = core_.engine;
    const SimModel& model = core_.model();
    // The braces fill PanelState by position, so a field moved in the struct must move here as
    // well.
    PanelState s{core_.layout, clock_.paused_locked(), model.ticks(), core_.sounds, model, {}, {},
                 recording_.status_locked()};
    for (std::size_t i = 0; i < engine.size(); ++i) {
        LoadedGauge& loaded = engine.gauge(i);
        GaugeState gs{loaded.host->gauge_name(), loaded.file, loaded.host->describe(), core_.labels[i],
                      loaded.width, loaded.height, loaded.line,
                      loaded.placement ? std::optional(loaded.placement->place) : std::nullopt,
                      pictures_.frame_locked(i), engine.draws(i), engine.failure(i), {}, {}, engine.held(i)};
        const auto& list = loaded.host->mouse_list();
        for (std::size_t a = 0; a < list.size(); ++a) {
            // Skipped areas still count in `a`, which stays the index in the gauge's full list:
            // kinds 1, 2, 2 give areas numbered 1 and 2.
            if (list[a].kind != 2) continue;
            std::optional<render::Rect> place;
            // Without a placement there is no window to map into, and `place` stays empty.
            if (loaded.placement)
                place = loaded.placement->to_window(render::Rect{list[a].x, list[a].y, list[a].width, list[a].height});
            gs.areas.push_back({a, list[a], control_label(*loaded.host, a), place});
        }
        const auto& elements = loaded.host->elements();
        const auto& views = engine.views(i);
        std::vector<bool> in_sight;
        if (!engine.failure(i).empty()) {
            in_sight.assign(views.size(), false);  // a stopped gauge shows why, not its texts (and has no bitmaps)
        } else {
            try {
                in_sight = render::texts_in_sight(elements, views, panel::bitmaps_of(loaded));
            } catch (const HostError&) {
                in_sight.assign(views.size(), true);  // a bitmap we cannot read masks nothing
            }
        }
        // Bounded by both lists, so an element without a view is left out instead of read past the
        // end.
        for (std::size_t e = 0; e < elements.size() && e < views.size(); ++e) {
            if (elements[e].kind != ElementKind::kString) continue;
            // An element with several source tokens is told by its first, one with none by 0.
            uint32_t token = elements[e].source_tokens.empty() ? 0 : elements[e].source_tokens[0];
            bool seen = e < in_sight.size() && in_sight[e];
            gs.texts.push_back({e, token, views[e].text, views[e].hidden(), seen});
        }
        s.gauges.push_back(std::move(gs));
    }
    s.audit.frames.assign(audit_frames_.begin(), audit_frames_.end());
    s.audit.audited = audit_->summary().frames;
    for (const auto& [key, tally] : audit_->summary().flags) {
        const auto& [flag, gauge, what] = key;
        // Past the cap each further key adds one to more_flags, however often it was seen: three
        // keys too many give 3.
        if (s.audit.flags.size() == limits::kAuditFlagsShown) {
            ++s.audit.more_flags;
            continue;
        }
        s.audit.flags.push_back({engine::flag_name(flag), core_.labels[gauge], what, tally.first_detail, tally.count,
                                 tally.first_frame});
    }
    // With 200 entries and 150 asked for, start is 50; with fewer than asked for it is 0 and the
    // whole log goes out. Asking for 0, as the layout does, puts start at the end and copies none.
    std::size_t start = core_.log.size() > newest_log_entries ? core_.log.size() - newest_log_entries : 0;
    s.log.assign(core_.log.begin() + static_cast<std::ptrdiff_t>(start), core_.log.end());
    s.world = world_.view_locked();
    return s;
}

std::vector<LogEntry> PanelSession::log() const {
    std::lock_guard lock(core_.mutex);
    return {core_.log.begin(), core_.log.end()};
}

// Walks back from the newest entry, which relies on seq rising through the log. With entries 5 to
// 9, seq 6 and a limit of 10 give 7, 8, 9; a limit of 2 gives 8, 9. When the limit cuts, it is the
// older entries that are left out, and the result still runs from old to new.
std::vector<LogEntry> PanelSession::log_after(uint64_t seq, std::size_t limit) const {
    std::lock_guard lock(core_.mutex);
    auto first = core_.log.end();
    while (first != core_.log.begin() && std::prev(first)->seq > seq && static_cast<std::size_t>(core_.log.end() - first) < limit)
        --first;
    return {first, core_.log.end()};
}

SimModel PanelSession::model() const {
    std::lock_guard lock(core_.mutex);
    // The copy is made before the lock is released, so the caller's model does not change under it
    // as the session ticks on.
    return core_.model();
}

}  // namespace host::serve
