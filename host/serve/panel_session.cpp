#include "host/serve/panel_session.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "frame/sim_ids.h"
#include "host/base/hex.h"
#include "host/render/image.h"
#include "host/render/text_sight.h"
#include "host/gauge/control_names.h"
#include "host/serve/session_watcher.h"

namespace host::serve {
namespace {

constexpr std::size_t kLogKeep = 400;  // entries kept

// An error as one log line.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// What the page lays out for a gauge: a module loaded again that changes any of it needs a new layout.
// The areas' handler addresses are left out: a native build loads at another address each time.
bool same_layout(const LoadedGauge& a, const LoadedGauge& b) {
    auto seen = [](const MouseArea& m) { return std::tie(m.kind, m.x, m.y, m.width, m.height, m.cursor, m.flags); };
    const auto &x = a.host->mouse_list(), &y = b.host->mouse_list();
    return a.width == b.width && a.height == b.height && a.host->gauge_name() == b.host->gauge_name() &&
           std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [&](const MouseArea& p, const MouseArea& q) { return seen(p) == seen(q); });
}

// The run command that replays a session of these modules.
std::string replay_command(const std::vector<LoadedGauge>& gauges) {
    std::string command = "gaugehost run";
    for (const LoadedGauge& g : gauges) command += " " + g.file;
    return command;
}

}  // namespace

PanelSession::PanelSession(std::vector<LoadedGauge> gauges, std::string replay, RecordingLimits limits) {
    if (gauges.empty()) throw HostError("no gauge to serve");
    if (replay.empty()) replay = replay_command(gauges);
    replay_ = replay;
    std::size_t count = gauges.size();
    engine_ = std::make_unique<engine::PanelEngine>(
        std::move(gauges), engine::EngineOptions{.model = true, .isolate_failures = true, .size_every_gauge = true});
    label_gauges();
    recorder_ = std::make_unique<SessionRecorder>(*engine_, replay, limits, [this](const std::string& why) {
        add_log_locked("page", "recording stopped: " + why);
    });
    pictures_ = std::make_unique<SessionPictures>(*engine_, news_, [this](std::size_t i, const std::exception& e) {
        engine_->stop(i, e.what());
    });
    holds_ = std::make_unique<SessionHolds>(count, kPressesPerTick,
                                            std::chrono::nanoseconds(1'000'000'000 / kTicksPerSecond), kHoldSilence);
    watcher_ = std::make_unique<Watcher>(*this);
    std::lock_guard lock(mutex_);
    engine_->observe(recorder_.get());
    engine_->observe(watcher_.get());
    // Installing stops nothing: a module that fails there fails the session.
    engine_->install();
    engine_->apply(engine::Step{.kind = engine::Step::Kind::frame});
}

PanelSession::~PanelSession() = default;

// Two copies of one gauge are told apart by number: "Brevanolis #1", "Brevanolis #2"; a
// panel.cfg's gauges by their line: "gauge01 TESMORA".
void PanelSession::label_gauges() {
    for (std::size_t i = 0; i < engine_->size(); ++i) {
        const LoadedGauge& g = engine_->gauge(i);
        if (!g.line.empty()) {
            labels_.push_back(g.line + " " + g.host->gauge_name());
            continue;
        }
        std::size_t copies = 0, nth = 0;
        for (std::size_t j = 0; j < engine_->size(); ++j) {
            if (engine_->gauge(j).host->gauge_name() != g.host->gauge_name()) continue;
            ++copies;
            if (j == i) nth = copies;
        }
        labels_.push_back(g.host->gauge_name() + (copies > 1 ? " #" + std::to_string(nth) : std::string()));
    }
}

bool PanelSession::replace(std::size_t i, LoadedGauge fresh) {
    LoadedGauge old;  // let go after the lock: an emulated gauge's worker ends with it
    std::lock_guard lock(mutex_);
    try {
        old = engine_->replace(i, std::move(fresh));
    } catch (const std::exception& e) {
        reload_failed_locked(i, e.what());
        return false;
    }
    if (!same_layout(old, engine_->gauge(i))) ++layout_;
    labels_.clear();
    label_gauges();
    holds_->clear(i);
    pictures_->forget(i);
    pictures_->drawn(i);
    add_log_locked("panel", labels_[i] + ": loaded again from " + engine_->gauge(i).file + " (" +
                                engine_->gauge(i).host->describe() + ")");
    recorder_->stop(labels_[i] + " was loaded again: the recording ends before it");
    return true;
}

void PanelSession::reload_failed(std::size_t i, const std::string& why) {
    std::lock_guard lock(mutex_);
    reload_failed_locked(i, why);
}

void PanelSession::reload_failed_locked(std::size_t i, const std::string& why) {
    add_log_locked("error", labels_[i] + ": " + engine_->gauge(i).file + " changed but stays as it was: " +
                                one_line(why));
}

void PanelSession::Watcher::model_changed(std::size_t gauge, const model::EventOutcome& outcome) {
    session_.add_log_locked("key", session_.labels_[gauge] + ": " + outcome.text);
}

void PanelSession::Watcher::events(std::size_t gauge, const std::vector<KeyEvent>&,
                                   const std::vector<SoundRequest>& sounds) {
    for (const SoundRequest& s : sounds) {
        ++session_.sounds_;
        session_.add_log_locked("sound", session_.labels_[gauge] + ": sound " + s.sound + " (flags " +
                                             hex(s.flags, {.upper = true}) + ")");
    }
}

void PanelSession::Watcher::failed(std::size_t gauge, const std::string& what) {
    const std::string& label = session_.labels_[gauge];
    session_.add_log_locked("error", label + ": stopped: " + what);
    session_.recorder_->stop(label + " stopped: the recording ends before it");
}

void PanelSession::add_log_locked(std::string kind, std::string text) {
    log_.push_back(LogEntry{++log_seq_, engine_->model()->ticks(), std::move(kind), std::move(text)});
    while (log_.size() > kLogKeep) log_.pop_front();
    changed_locked();  // whatever is logged, the pages hear of
}

void PanelSession::changed_locked() { news_.changed(engine_->model()->ticks()); }

std::optional<std::string> PanelSession::set(uint32_t token, double value) {
    std::lock_guard lock(mutex_);
    SimModel& model = *engine_->model();
    // A frequency, the code or the ADF is typed in the units a saved model keeps it in (kHz,
    // the code's four digits) and checked as a saved model's value is.
    const model::ModelRow* start = nullptr;
    for (const model::ModelRow* row : model::stored_rows())
        if (row->id == token && row->trigger == model::Trigger::fixed) start = row;
    if (auto why = start ? model.store(*start, value) : model.set(token, value)) return why;
    add_log_locked("page", "token " + std::to_string(token) + " := " + model.describe(token));
    changed_locked();
    return std::nullopt;
}

void PanelSession::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    add_log_locked("panel", text);
}

void PanelSession::set_supply(bool on) {
    std::lock_guard lock(mutex_);
    engine_->model()->set_supply(on);
    add_log_locked("page", std::string("supply ") + (on ? "on" : "off"));
    changed_locked();
}

std::size_t PanelSession::gauge_count() const { return engine_->size(); }

PanelState PanelSession::state(std::size_t newest_log_entries) {
    std::lock_guard lock(mutex_);
    const SimModel& model = *engine_->model();
    PanelState s{layout_, paused_, model.ticks(), sounds_, model, {}, {}, recorder_->status()};
    for (std::size_t i = 0; i < engine_->size(); ++i) {
        LoadedGauge& loaded = engine_->gauge(i);
        GaugeState gs{loaded.host->gauge_name(), loaded.file, loaded.host->describe(), labels_[i],
                      loaded.width, loaded.height, loaded.line,
                      loaded.placement ? std::optional(loaded.placement->place) : std::nullopt,
                      pictures_->frame(i), engine_->draws(i), engine_->failure(i), {}, {}, engine_->held(i)};
        const auto& list = loaded.host->mouse_list();
        for (std::size_t a = 0; a < list.size(); ++a) {
            if (list[a].kind != 2) continue;
            std::optional<render::Rect> place;
            if (loaded.placement)
                place = loaded.placement->to_window(render::Rect{list[a].x, list[a].y, list[a].width, list[a].height});
            gs.areas.push_back({a, list[a], control_label(*loaded.host, a), place});
        }
        const auto& elements = loaded.host->elements();
        const auto& views = engine_->views(i);
        std::vector<bool> in_sight;
        try {
            in_sight = render::texts_in_sight(elements, views, panel::bitmaps_of(loaded));
        } catch (const HostError&) {
            in_sight.assign(views.size(), true);  // a bitmap we cannot read masks nothing
        }
        for (std::size_t e = 0; e < elements.size() && e < views.size(); ++e) {
            if (elements[e].kind != ElementKind::kString) continue;
            uint32_t token = elements[e].source_tokens.empty() ? 0 : elements[e].source_tokens[0];
            bool seen = e < in_sight.size() && in_sight[e];
            gs.texts.push_back({e, token, views[e].text, views[e].hidden(), seen});
        }
        s.gauges.push_back(std::move(gs));
    }
    std::size_t start = log_.size() > newest_log_entries ? log_.size() - newest_log_entries : 0;
    s.log.assign(log_.begin() + static_cast<std::ptrdiff_t>(start), log_.end());
    return s;
}

std::vector<LogEntry> PanelSession::log() const {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

std::vector<LogEntry> PanelSession::log_after(uint64_t seq, std::size_t limit) const {
    std::lock_guard lock(mutex_);
    auto first = log_.end();
    while (first != log_.begin() && std::prev(first)->seq > seq && static_cast<std::size_t>(log_.end() - first) < limit)
        --first;
    return {first, log_.end()};
}

uint64_t PanelSession::version() const {
    std::lock_guard news(news_.mutex);
    return news_.version;
}

void PanelSession::wait_tick(uint64_t seen, uint64_t seen_pictures,
                             std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock news(news_.mutex);
    news_.heard.wait_until(news, deadline, [&] { return news_.ticks != seen || news_.handed_over != seen_pictures; });
}

uint64_t PanelSession::wait_change(uint64_t seen, std::chrono::milliseconds timeout) const {
    std::unique_lock news(news_.mutex);
    news_.heard.wait_for(news, timeout, [&] { return news_.version != seen; });
    return news_.version;
}

SimModel PanelSession::model() const {
    std::lock_guard lock(mutex_);
    return *engine_->model();
}

}  // namespace host::serve
