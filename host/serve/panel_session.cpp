#include "host/serve/panel_session.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "frame/sim_ids.h"
#include "host/hex.h"
#include "host/render/image.h"
#include "host/render/png_writer.h"
#include "host/render/text.h"
#include "host/render/text_sight.h"
#include "host/serve/control_names.h"

namespace host::serve {
namespace {

constexpr std::size_t kLogKeep = 400;  // entries kept

// The views decide the picture (elements and bitmaps never change): equal views, equal picture.
bool same_views(const std::vector<ElementView>& a, const std::vector<ElementView>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ElementView& x, const ElementView& y) {
        return x.result == y.result && x.y_result == y.y_result && x.text == y.text && x.image_flags == y.image_flags;
    });
}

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

struct PanelSession::Gauge {
    std::string file;
    std::string line;
    std::optional<panel::Placement> placement;
    std::string label;  // in the log and on the page
    std::unique_ptr<GaugeHost> host;
    render::BitmapStore bitmaps;
    int width = 0, height = 0;
    std::vector<ElementView> views;
    std::vector<bool> in_sight;  // for each element: a text a person can read
    uint64_t frame = 0;  // frames run
    std::optional<GaugeState::Held> hold;  // in the gauge's own pixels
    int32_t hold_page_x = 0, hold_page_y = 0;  // the same point as the page gave it
    uint64_t hold_tick = 0;       // when the button went down
    std::string hold_owner;       // the page holding it
    uint64_t heard_tick = 0;      // the owner's last heartbeat
    std::chrono::steady_clock::time_point press_window;  // presses taken in a tick's time from here
    int presses_in_tick = 0;
    std::string failure;          // set once a module call failed; the gauge stops
    uint64_t drawn_frame = std::numeric_limits<uint64_t>::max();  // the frame last drawn
    uint64_t picture_frame = 0;   // the frame that drew the picture shown now
    std::vector<ElementView> drawn_views;
    render::Image picture;
    std::vector<uint8_t> png;

    explicit Gauge(LoadedGauge loaded)
        : file(std::move(loaded.file)),
          line(std::move(loaded.line)),
          placement(loaded.placement),
          host(std::move(loaded.host)),
          bitmaps(loaded.fetch) {}
};

PanelSession::PanelSession(std::vector<LoadedGauge> gauges, std::string replay, RecordingLimits limits)
    : text_(std::make_unique<render::TextRenderer>()) {
    if (gauges.empty()) throw HostError("no gauge to serve");
    for (LoadedGauge& loaded : gauges) {
        if (!loaded.fetch) {
            const ModuleRuntime* runtime = &loaded.host->runtime();
            loaded.fetch = [runtime](uint32_t id) -> std::optional<std::vector<uint8_t>> {
                if (auto b = runtime->bitmap(id)) return std::move(b->dib);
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

void PanelSession::end_hold_locked(std::size_t index) {
    gauges_[index]->hold.reset();
    recorder_->release(index);
}

// A hold lets go by itself once its page has been silent for kHoldSilence ticks.
void PanelSession::release_silent_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    if (!g.hold || !g.failure.empty() || model_.ticks() - g.heard_tick < kHoldSilence) return;
    add_log_locked("mouse", g.label + ": hold released, no word from the page for " + std::to_string(kHoldSilence) +
                                " ticks");
    end_hold_locked(index);
}

// A held button repeats only where its area asks for it, after a delay. The repeat for tick T
// runs at the end of tick T-1, after its frame, not at the start of T: nothing is drawn in
// between, and what it changes in the model is published before T's frame either way, so the
// repeat shows in the same frame as before (only the model's values hear of it a tick sooner).
// That is the order a script can say: `frame`, then the hold; `gaugehost run` does the same.
// A hold whose page falls silent may get the repeat due at the tick it is let go at.
void PanelSession::repeat_hold_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    if (!g.hold || !g.failure.empty() || !g.hold->repeats) return;
    if (!hold_repeat_due(model_.ticks() + 1 - g.hold_tick)) return;
    int area = -1;
    try {
        area = g.host->hold(g.hold->x, g.hold->y);
    } catch (const std::exception& e) {
        fail_locked(g, e);
        return;
    }
    recorder_->mouse(SessionRecorder::Mouse::hold, index, g.hold_page_x, g.hold_page_y, g.hold->x, g.hold->y, area);
    drain_locked(index);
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

PanelSession::Aim PanelSession::aim_locked(int64_t index, int64_t x, int64_t y) {
    if (index < 0 || static_cast<uint64_t>(index) >= gauges_.size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index));
    Gauge& g = *gauges_[static_cast<std::size_t>(index)];
    std::optional<panel::Point> at;
    if (g.placement) {
        const render::Rect& p = g.placement->place;
        // Within the place the coordinates fit an int; to_gauge decides the rest.
        if (x >= p.x && y >= p.y && x - p.x < p.width && y - p.y < p.height)
            at = g.placement->to_gauge(static_cast<int>(x), static_cast<int>(y));
        if (!at)
            throw Refusal(Refusal::Reason::bad_input,
                          std::to_string(x) + "," + std::to_string(y) + " lies outside " + g.line + "'s place (" +
                              std::to_string(p.x) + "," + std::to_string(p.y) + " size " + std::to_string(p.width) +
                              "x" + std::to_string(p.height) + ")");
    } else {
        auto outside = [](const char* axis, int64_t v, int size) {
            return Refusal(Refusal::Reason::bad_input, std::string(axis) + " " + std::to_string(v) +
                                                           " is outside 0.." + std::to_string(size - 1));
        };
        if (x < 0 || x >= g.width) throw outside("x", x, g.width);
        if (y < 0 || y >= g.height) throw outside("y", y, g.height);
        at = panel::Point{static_cast<int>(x), static_cast<int>(y)};
    }
    if (!g.failure.empty())
        throw Refusal(Refusal::Reason::gauge_stopped, "gauge " + std::to_string(index) + " stopped: " + g.failure);
    return {g, at->x, at->y};
}

PressResult PanelSession::press(int64_t index, int64_t x, int64_t y, const std::string& owner) {
    std::lock_guard lock(mutex_);
    return press_locked(index, x, y, owner, true);
}

// A click, then the button held (`hold`) or let go at once. (x, y) in the page's pixels.
PressResult PanelSession::press_locked(int64_t index, int64_t x, int64_t y, const std::string& owner, bool hold) {
    auto [g, px, py] = aim_locked(index, x, y);
    auto i = static_cast<std::size_t>(index);  // aim_locked checked it
    // Counted over a tick's time, not the tick number: a paused clock takes clicks too.
    auto now = std::chrono::steady_clock::now();
    if (now - g.press_window >= std::chrono::nanoseconds(1'000'000'000 / kTicksPerSecond))
        g.press_window = now, g.presses_in_tick = 0;
    if (g.presses_in_tick >= kPressesPerTick) return {.dropped = true};
    ++g.presses_in_tick;
    if (g.hold) end_hold_locked(i);  // the button went up before it came down again
    uint64_t sounds_before = sounds_;
    int area = -1;
    try {
        area = g.host->click(px, py);
    } catch (const std::exception& e) {
        fail_locked(g, e);
        throw Refusal(Refusal::Reason::gauge_stopped, "gauge " + std::to_string(index) + " stopped: " + g.failure);
    }
    bool repeats = area >= 0 && g.host->mouse_list()[static_cast<std::size_t>(area)].repeats();
    // Inside the place or the gauge, so the page's point fits the script's coordinates.
    recorder_->mouse(hold ? SessionRecorder::Mouse::press : SessionRecorder::Mouse::click, i, static_cast<int32_t>(x),
                     static_cast<int32_t>(y), px, py, area);
    if (hold) {
        g.hold = GaugeState::Held{px, py, area, repeats};
        g.hold_page_x = static_cast<int32_t>(x), g.hold_page_y = static_cast<int32_t>(y);
        g.hold_tick = g.heard_tick = model_.ticks();
        g.hold_owner = owner;
    }
    if (area >= 0)
        add_log_locked("mouse", g.label + ": click " + std::to_string(x) + "," + std::to_string(y) +
                                    (g.placement ? " (gauge " + std::to_string(px) + "," + std::to_string(py) + ")"
                                                 : std::string()) +
                                    " " +
                                    control_name(g.host->gauge_name(), g.host->mouse_list().size(),
                                                 static_cast<std::size_t>(area)) +
                                    " (area " + std::to_string(area) + (repeats ? ", repeats while held)" : ")"));
    drain_locked(i);
    if (area >= 0) redraw_locked(i);
    changed_locked();
    return {false, area, repeats, sounds_ - sounds_before};
}

bool PanelSession::release(int64_t index, int64_t x, int64_t y) {
    std::lock_guard lock(mutex_);
    Gauge& g = aim_locked(index, x, y).gauge;
    bool held = g.hold.has_value();
    if (held) end_hold_locked(static_cast<std::size_t>(index));
    changed_locked();
    return held;
}

void PanelSession::heartbeat(const std::string& owner) {
    std::lock_guard lock(mutex_);
    for (auto& g : gauges_)
        if (g->hold && g->hold_owner == owner) g->heard_tick = model_.ticks();
}

int PanelSession::release_owner(const std::string& owner) {
    std::lock_guard lock(mutex_);
    int released = 0;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        Gauge& g = *gauges_[i];
        if (!g.hold || g.hold_owner != owner) continue;
        end_hold_locked(i);
        ++released;
        add_log_locked("mouse", g.label + ": hold released, the page went away");
    }
    if (released > 0) changed_locked();
    return released;
}

std::optional<std::string> PanelSession::set(uint32_t token, double value) {
    std::lock_guard lock(mutex_);
    if (auto why = model_.set(token, value)) return why;
    add_log_locked("page", "token " + std::to_string(token) + " := " + model_.describe(token));
    changed_locked();
    return std::nullopt;
}

void PanelSession::set_supply(bool on) {
    std::lock_guard lock(mutex_);
    model_.set_supply(on);
    add_log_locked("page", std::string("supply ") + (on ? "on" : "off"));
    changed_locked();
}

std::size_t PanelSession::gauge_count() const { return gauges_.size(); }

std::vector<uint8_t> PanelSession::frame_png(std::size_t index) { return picture(index).png; }

PanelSession::Picture PanelSession::picture(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= gauges_.size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index) + " (" +
                                                          std::to_string(gauges_.size()) + " gauges)");
    Gauge& g = *gauges_[index];
    picture_locked(g);
    return {g.picture_frame, g.png};
}

void PanelSession::watch_pictures(bool on) { picture_watchers_ += on ? 1 : -1; }

std::vector<PanelSession::Published> PanelSession::published_pictures() const {
    uint64_t handed_over = 0;
    return published_pictures(handed_over);
}

std::vector<PanelSession::Published> PanelSession::published_pictures(uint64_t& handed_over) const {
    std::lock_guard news(news_mutex_);
    handed_over = handed_over_;
    return published_;
}

// Drawn in the tick (or right after a click), the picture is ready the moment its frame is;
// the streams hear of it at once, while the tick goes on to the next gauge.
void PanelSession::hand_over_picture_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    picture_locked(g);
    if (g.png.empty()) return;
    {
        std::lock_guard news(news_mutex_);
        if (published_[index].png && published_[index].frame == g.picture_frame) return;
        published_[index] = {g.picture_frame, std::make_shared<const std::vector<uint8_t>>(g.png)};
        ++handed_over_;
        ++version_;
    }
    news_.notify_all();
}

// Draws the frame if not drawn yet; a picture like the one shown keeps its PNG and its frame
// number, so the page fetches a picture only when it changed.
void PanelSession::picture_locked(Gauge& g) {
    if (g.drawn_frame == g.frame) return;
    g.drawn_frame = g.frame;
    if (!g.png.empty() && same_views(g.views, g.drawn_views)) return;
    g.drawn_views = g.views;
    std::vector<render::RenderNote> notes;
    render::Image image;
    try {
        image = render::render_frame(g.host->elements(), g.views, g.bitmaps, *text_, &notes);
        if (g.placement) image = g.placement->scaled(std::move(image));
    } catch (const std::exception& e) {
        // A stopped gauge keeps its last picture; a picture that cannot be drawn stops it.
        if (g.failure.empty()) fail_locked(g, e);
        return;
    }
    if (!g.png.empty() && image.width == g.picture.width && image.height == g.picture.height &&
        image.pixels == g.picture.pixels)
        return;
    g.png = g.placement ? render::encode_png_keyed(image) : render::encode_png(image);
    g.picture = std::move(image);
    g.picture_frame = g.frame;
}

PanelState PanelSession::state(std::size_t newest_log_entries) {
    std::lock_guard lock(mutex_);
    PanelState s{paused_, model_.ticks(), sounds_, model_, {}, {}, recorder_->status()};
    for (const auto& gp : gauges_) {
        Gauge& g = *gp;
        picture_locked(g);
        GaugeState gs{g.host->gauge_name(), g.file, g.host->runtime().describe(), g.label, g.width, g.height, g.line,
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
