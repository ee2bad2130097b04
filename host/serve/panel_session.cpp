#include "host/serve/panel_session.h"

#include <cstdio>
#include <iterator>

#include "frame/sim_ids.h"
#include "host/base/hex.h"
#include "host/render/image.h"
#include "host/render/text_renderer.h"
#include "host/render/text_sight.h"
#include "host/serve/control_tooltips.h"
#include "host/serve/session_gauge.h"

namespace host::serve {
namespace {

constexpr std::size_t kLogKeep = 400;  // entries kept

// How `gaugehost run` names the session's gauges: no name for one, gauge00, gauge01, ... for several.
// A panel.cfg gauge keeps its line's name; modules given alone are numbered, one alone unnamed.
std::string run_name(const std::string& line, std::size_t index, std::size_t count) {
    if (!line.empty()) return line;
    if (count == 1) return {};
    char name[32];
    std::snprintf(name, sizeof name, "gauge%02zu", index);
    return name;
}

// The run command that replays a session of these modules.
std::string replay_command(const std::vector<std::string>& files) {
    std::string command = "gaugehost run";
    for (const std::string& f : files) command += " " + f;
    return command;
}

}  // namespace

PanelSession::PanelSession(std::vector<LoadedGauge> gauges, std::string replay, RecordingLimits limits)
    : text_(std::make_unique<render::TextRenderer>()) {
    if (gauges.empty()) throw HostError("no gauge to serve");
    for (LoadedGauge& loaded : gauges) {
        if (!loaded.fetch) {
            const GaugeHost* gauge = loaded.host.get();
            loaded.fetch = [gauge](uint32_t id) -> std::optional<std::vector<uint8_t>> {
                if (auto b = gauge->bitmap(id)) return std::move(b->dib);
                return std::nullopt;
            };
        }
        auto g = std::make_unique<Gauge>(std::move(loaded));
        const auto& elements = g->host->elements();
        if (elements.empty()) throw HostError(g->file + ": the gauge has no elements");
        const render::Image* background = g->bitmaps.get(static_cast<uint32_t>(elements[0].bitmap_id));
        if (background == nullptr) throw HostError(g->file + ": the gauge has no background bitmap");
        g->width = background->width;
        g->height = background->height;
        g->host->install();
        gauges_.push_back(std::move(g));
    }
    label_gauges();
    std::vector<SessionRecorder::Gauge> recorded;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        recorded.push_back({run_name(gauges_[i]->line, i, gauges_.size()), gauges_[i]->host.get()});
        files.push_back(gauges_[i]->file);
    }
    recorder_ = std::make_unique<SessionRecorder>(
        std::move(recorded), replay.empty() ? replay_command(files) : replay, limits,
        [this](const std::string& why) { add_log_locked("page", "recording stopped: " + why); });
    published_.resize(gauges_.size());
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < gauges_.size(); ++i) drain_locked(i);  // what installing sent
    frame_all_locked();
}

PanelSession::~PanelSession() = default;

// Two copies of one gauge are told apart by number: "Brevanolis #1", "Brevanolis #2"; a
// panel.cfg's gauges by their line: "gauge01 TESMORA".
void PanelSession::label_gauges() {
    for (auto& g : gauges_) {
        if (!g->line.empty()) {
            g->label = g->line + " " + g->host->gauge_name();
            continue;
        }
        std::size_t copies = 0, nth = 0;
        for (auto& other : gauges_) {
            if (other->host->gauge_name() != g->host->gauge_name()) continue;
            ++copies;
            if (other.get() == g.get()) nth = copies;
        }
        g->label = g->host->gauge_name();
        if (copies > 1) g->label += " #" + std::to_string(nth);
    }
}

// The model's values to every gauge, as the script's set and bcd steps give them.
void PanelSession::publish_locked() {
    std::map<uint32_t, HostValue> values = model_.values();
    recorder_->values(values);
    for (auto& g : gauges_)
        for (const auto& [token, v] : values) {
            if (v.bcd) g->host->set_bcd(token, v.word);
            else g->host->set_var(token, v.number);
        }
}

// The model's values reach every gauge before any draws its frame, and the key events of the
// frames change the model only after all were drawn: as `gaugehost run` plays a frame step.
void PanelSession::frame_all_locked() {
    publish_locked();
    std::vector<const std::vector<ElementView>*> views;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        frame_locked(*gauges_[i], true);
        views.push_back(&gauges_[i]->views);
        if (picture_watchers_ > 0) hand_over_picture_locked(i);
    }
    recorder_->frame(gauges_[0]->host->var(sim::var::tick_count), views);
    for (std::size_t i = 0; i < gauges_.size(); ++i) drain_locked(i);
}

void PanelSession::fail_locked(Gauge& g, const std::exception& e) {
    g.failure = e.what();
    add_log_locked("error", g.label + ": stopped: " + g.failure);
    if (recorder_) recorder_->stop(g.label + " stopped: the recording ends before it");
}

// A frame (`update`), or the gauge drawn again between frames.
void PanelSession::frame_locked(Gauge& g, bool update) {
    if (!g.failure.empty()) return;
    try {
        g.views = update ? g.host->frame() : g.host->redraw();
        ++g.frame;
    } catch (const std::exception& e) {
        fail_locked(g, e);
        return;
    }
    try {
        g.in_sight = render::texts_in_sight(g.host->elements(), g.views, g.bitmaps);
    } catch (const HostError&) {
        g.in_sight.assign(g.views.size(), true);  // a bitmap we cannot read masks nothing
    }
}

// A click shows at once rather than at the next tick, up to a tick later: the gauge is drawn
// again with the model as the click left it, as a panel repaints between its updates. The
// recording holds the same steps (the values, then a draw), so a replay draws it too.
void PanelSession::redraw_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    if (!g.failure.empty() || g.frame == 0) return;
    publish_locked();
    frame_locked(g, false);
    if (!g.failure.empty()) return;
    recorder_->draw(index, g.host->var(sim::var::tick_count), g.views);
    if (picture_watchers_ > 0) hand_over_picture_locked(index);
    drain_locked(index);
}

void PanelSession::drain_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    g.host->take_lookups();  // the panel has no use for them; left alone they would pile up
    std::vector<KeyEvent> keys = g.host->take_key_events();
    std::vector<SoundRequest> sounds = g.host->take_sounds();
    recorder_->events(index, keys, sounds);
    for (const KeyEvent& e : keys) {
        EventOutcome outcome = model_.apply(e.id, e.value);
        add_log_locked("key", g.label + ": " + outcome.text);
    }
    for (const SoundRequest& s : sounds) {
        ++sounds_;
        add_log_locked("sound", g.label + ": sound " + s.sound + " (flags " +
                                    hex(s.flags, {.upper = true}) + ")");
    }
}

void PanelSession::add_log_locked(std::string kind, std::string text) {
    log_.push_back(LogEntry{++log_seq_, model_.ticks(), std::move(kind), std::move(text)});
    while (log_.size() > kLogKeep) log_.pop_front();
    changed_locked();  // whatever is logged, the pages hear of
}

void PanelSession::changed_locked() {
    {
        std::lock_guard news(news_mutex_);
        ++version_;
        ticks_ = model_.ticks();
    }
    news_.notify_all();
}

void PanelSession::tick() {
    std::lock_guard lock(mutex_);
    if (!paused_) advance_locked();
}

void PanelSession::advance_locked() {
    model_.tick();
    for (std::size_t i = 0; i < gauges_.size(); ++i) release_silent_locked(i);
    frame_all_locked();
    for (std::size_t i = 0; i < gauges_.size(); ++i) repeat_hold_locked(i);
    changed_locked();
}

std::optional<std::string> PanelSession::set(uint32_t token, double value) {
    std::lock_guard lock(mutex_);
    if (auto why = model_.set(token, value)) return why;
    add_log_locked("page", "token " + std::to_string(token) + " := " + model_.describe(token));
    changed_locked();
    return std::nullopt;
}

void PanelSession::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    add_log_locked("panel", text);
}

void PanelSession::set_supply(bool on) {
    std::lock_guard lock(mutex_);
    model_.set_supply(on);
    add_log_locked("page", std::string("supply ") + (on ? "on" : "off"));
    changed_locked();
}

std::size_t PanelSession::gauge_count() const { return gauges_.size(); }

PanelState PanelSession::state(std::size_t newest_log_entries) {
    std::lock_guard lock(mutex_);
    PanelState s{paused_, model_.ticks(), sounds_, model_, {}, {}, recorder_->status()};
    for (const auto& gp : gauges_) {
        Gauge& g = *gp;
        picture_locked(g);
        GaugeState gs{g.host->gauge_name(), g.file, g.host->describe(), g.label, g.width, g.height, g.line,
                      g.placement ? std::optional(g.placement->place) : std::nullopt,
                      g.picture_frame, g.frame, g.failure, {}, {}, g.hold};
        const auto& list = g.host->mouse_list();
        for (std::size_t a = 0; a < list.size(); ++a) {
            if (list[a].kind != 2) continue;
            std::optional<render::Rect> place;
            if (g.placement)
                place = g.placement->to_window(render::Rect{list[a].x, list[a].y, list[a].width, list[a].height});
            gs.areas.push_back({a, list[a], control_name(g.host->gauge_name(), list.size(), a), place});
        }
        const auto& elements = g.host->elements();
        for (std::size_t e = 0; e < elements.size() && e < g.views.size(); ++e) {
            if (elements[e].kind != ElementKind::string) continue;
            uint32_t token = elements[e].source_tokens.empty() ? 0 : elements[e].source_tokens[0];
            bool in_sight = e < g.in_sight.size() && g.in_sight[e];
            gs.texts.push_back({e, token, g.views[e].text, g.views[e].hidden(), in_sight});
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
    std::lock_guard news(news_mutex_);
    return version_;
}

void PanelSession::wait_tick(uint64_t seen, uint64_t seen_pictures,
                             std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock news(news_mutex_);
    news_.wait_until(news, deadline, [&] { return ticks_ != seen || handed_over_ != seen_pictures; });
}

uint64_t PanelSession::wait_change(uint64_t seen, std::chrono::milliseconds timeout) const {
    std::unique_lock news(news_mutex_);
    news_.wait_for(news, timeout, [&] { return version_ != seen; });
    return version_;
}

SimModel PanelSession::model() const {
    std::lock_guard lock(mutex_);
    return model_;
}

}  // namespace host::serve
