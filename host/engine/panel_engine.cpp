#include "host/engine/panel_engine.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

#include "frame/sim_ids.h"
#include "host/base/ascii_case.h"
#include "host/base/hex.h"
#include "host/base/host_error.h"
#include "host/base/nearest_word.h"
#include "host/base/printable.h"
#include "host/engine/expectation.h"
#include "host/engine/sim_names.h"
#include "host/gauge/hold_repeat.h"
#include "host/limits.h"
#include "host/render/frame_renderer.h"
#include "host/render/png_writer.h"
#include "host/render/text_renderer.h"

namespace host::engine {
namespace {

using Kind = Step::Kind;

std::string numbered(std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "gauge%02zu", index);
    return name;
}

}  // namespace

PanelEngine::PanelEngine(std::vector<panel::LoadedGauge> gauges, EngineOptions options)
    : options_(std::move(options)), text_(std::make_unique<render::TextRenderer>()) {
    if (options_.model || options_.flight) model_.emplace(options_.flight != nullptr);
    bool several = gauges.size() > 1;
    for (std::size_t i = 0; i < gauges.size(); ++i) {
        Gauge g{std::move(gauges[i]), {}, {}, {}, 0, {}, {}, {}};
        g.name = !g.loaded.line.empty() ? g.loaded.line : several ? numbered(i) : std::string();
        if (several || g.loaded.placement || options_.size_every_gauge) panel::size_gauge(g.loaded, g.loaded.file);
        panel::bitmaps_of(g.loaded);
        gauges_.push_back(std::move(g));
    }
    lay_out();
}

// Placed gauges sit in their place; the others side by side, in order.
void PanelEngine::lay_out() {
    int x = 0, height = 1;
    for (Gauge& g : gauges_) {
        if (g.loaded.placement) {
            g.place = g.loaded.placement->place;
        } else {
            g.place = render::Rect{x, 0, g.loaded.width, g.loaded.height};
            x += g.loaded.width;
            height = std::max(height, g.loaded.height);
        }
    }
    canvas_ = options_.window ? *options_.window : render::Image(std::max(x, 1), height);
}

namespace {

// A failure in the trial names its step: which frame, or the draw of every element.
template <class F>
void trial_step(const std::string& what, F fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        throw HostError("in its trial, " + what + ": " + e.what());
    }
}

// Every bitmap an element may show, decoded now, and every element drawn, hidden or not: a
// later frame then needs no bitmap the budget has not already granted.
void draw_every_element(panel::LoadedGauge& g, std::vector<ElementView> views, const render::TextRenderer& text) {
    // A module holds no more bitmaps than kBitmapResources, whatever counts its icons claim:
    // past that many ids the rest are left to the frames that show them.
    std::set<uint32_t> ids;
    for (const ElementInfo& e : g.host->elements()) {
        if (e.kind == ElementKind::kString || e.bitmap_id < 0) continue;
        uint64_t images = e.kind == ElementKind::kIcon ? e.image_count : 1;
        const uint64_t first = static_cast<uint64_t>(e.bitmap_id);
        for (uint64_t id = first; id < first + images && id <= UINT32_MAX && ids.size() < limits::kBitmapResources; ++id)
            ids.insert(static_cast<uint32_t>(id));
    }
    render::BitmapStore& bitmaps = panel::bitmaps_of(g);
    for (uint32_t id : ids) bitmaps.get(id);
    for (ElementView& v : views) v.image_flags &= ~frame::kHiddenBit;
    render::render_frame(g.host->elements(), views, bitmaps, text);
}

}  // namespace

panel::LoadedGauge PanelEngine::replace(std::size_t i, panel::LoadedGauge fresh, GaugeJournal::Replayed* replayed) {
    Gauge& g = gauges_[i];
    if (gauges_.size() > 1 || fresh.placement || options_.size_every_gauge) panel::size_gauge(fresh, fresh.file);
    panel::bitmaps_of(fresh);
    GaugeHost& host = *fresh.host;
    if (audit_) host.set_audit(1);
    host.install();
    // Another gauge in the file would take the old one's clicks as its own: it starts afresh.
    bool again = options_.journal && host.gauge_name() == g.loaded.host->gauge_name();
    GaugeJournal::Replayed given;
    // The session's frames come first in the trial; its own follow them, numbered on.
    const uint64_t first = again ? g.journal.draws_to_replay() : 0;
    const std::string of = " of " + std::to_string(first + limits::kTrialFrames);
    if (again) {
        try {
            given = g.journal.replay(host, limits::kTrialFrames);
        } catch (const std::exception& e) {
            throw HostError(std::string("in its trial, ") + e.what());
        }
    }
    for (const auto& [token, v] : published_) {
        if (v.bcd) host.set_bcd(token, v.word);
        else host.set_var(token, v.number);
    }
    // What it sent as it came up is the model's once it takes the place; what the rest of the
    // trial sends is a rehearsal, dropped.
    std::vector<ElementView> views;
    trial_step("frame " + std::to_string(first + 1) + of, [&] { views = host.frame(); });
    host.take_lookups();
    std::vector<KeyEvent> keys = host.take_key_events();
    std::vector<SoundRequest> sounds = host.take_sounds();
    for (int n = 2; n <= limits::kTrialFrames; ++n) {
        trial_step("frame " + std::to_string(first + static_cast<uint64_t>(n)) + of, [&] { views = host.frame(); });
        host.take_lookups();
        host.take_key_events();
        host.take_sounds();
    }
    host.take_audit();  // the trial is a rehearsal: who did what in it is no frame's
    host.take_audit_dropped();
    trial_step("the draw of every element", [&] { draw_every_element(fresh, views, *text_); });
    panel::LoadedGauge old = std::move(g.loaded);
    g.loaded = std::move(fresh);
    g.views = std::move(views);
    ++g.draws;
    g.held.reset();
    g.failure.clear();
    lay_out();
    if (replayed != nullptr) *replayed = given;
    // The journal goes on: the new build was given the same session.
    if (!again) {
        g.journal = {};
        if (options_.journal)
            for (const auto& [token, v] : published_) v.bcd ? g.journal.bcd(token, v.word) : g.journal.set(token, v.number);
        tell_events(i, keys, sounds);
    }
    return old;
}

PanelEngine::~PanelEngine() = default;

template <class F>
bool PanelEngine::call(std::size_t i, F fn) {
    if (!gauges_[i].failure.empty()) return false;
    if (!options_.isolate_failures) {
        fn();
        return true;
    }
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        stop(i, e.what());
        return false;
    }
}

void PanelEngine::stop(std::size_t i, const std::string& what) {
    if (!gauges_[i].failure.empty()) return;
    gauges_[i].failure = what;
    gauges_[i].held.reset();
    for (StepObserver* o : observers_) o->failed(i, what);
    // It draws no more: its decoded bitmaps go back to the process's budget, for the others.
    gauges_[i].loaded.bitmaps.reset();
}

void PanelEngine::install() {
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        gauges_[i].loaded.host->install();
        report_events(i);
    }
}

std::size_t PanelEngine::index_of(const std::string& key) const {
    for (std::size_t i = 0; i < gauges_.size(); ++i)
        if (!gauges_[i].name.empty() && same_name(gauges_[i].name, key)) return i;
    std::string have;
    for (const Gauge& g : gauges_)
        if (!g.name.empty()) have += (have.empty() ? "" : ", ") + g.name;
    std::string placeholder;
    for (const std::string& line : options_.placeholders)
        if (same_name(line, key)) placeholder = ", it is a placeholder";
    throw InputError("no gauge line '" + printable(key) + "' in " + options_.window_name + " (" +
                     (have.empty() ? "it has none" : have) + placeholder + ")");
}

// Among several gauges pointer and draw steps name theirs and no other step does; a lone
// gauge has no name to give.
void PanelEngine::check_named(const Step& s) const {
    bool pointer = s.kind == Kind::click || s.kind == Kind::hold || s.kind == Kind::press || s.kind == Kind::release;
    bool named = pointer || s.kind == Kind::draw;
    bool lone = gauges_.size() == 1 && gauges_[0].name.empty();
    if (lone) {
        if (!s.gauge.empty()) throw InputError("names a gauge line, which needs several modules or --panel");
        return;
    }
    // A panel's one gauge is the one a step means.
    if (gauges_.size() == 1 && s.gauge.empty()) return;
    // The form the step was written in: a script's line or a command-line option.
    std::string form = s.line > 0 ? verb_of(s) + " gauge01 X Y" : "--" + verb_of(s) + " gauge01:X,Y";
    if (s.kind == Kind::release) form = s.line > 0 ? "release gauge01" : "--release gauge01";
    if (named != !s.gauge.empty())
        throw InputError(s.gauge.empty()
                             ? (pointer ? "a pointer step among several gauges names its gauge line (" + form + ")"
                                        : std::string("a draw step among several gauges names its gauge line (draw gauge01)"))
                             : "only pointer and draw steps name a gauge line");
}

void PanelEngine::check(const Step& s) const {
    check_named(s);
    if (!s.gauge.empty()) index_of(s.gauge);
    if (s.kind == Kind::expect && s.check == Step::Check::element) {
        const std::vector<ElementInfo>& elements = gauges_[target_of(s.target)].loaded.host->elements();
        check_element_value(elements[find_element(elements, s.element)], s.expected);
    }
}

// An expect's gauge: its gauge line, or the gauge's own name when one gauge has it.
std::size_t PanelEngine::target_of(const std::string& written) const {
    std::vector<std::size_t> found;
    std::vector<std::string> known;
    // A lone module is the first gauge line, as it would be in a panel of its own.
    if (gauges_.size() == 1 && gauges_[0].name.empty() && same_name(written, "gauge00")) return 0;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        const Gauge& g = gauges_[i];
        if (!g.name.empty() && same_name(g.name, written)) return i;
        const std::string& own = g.loaded.host->records().gauge_name;
        if (!own.empty() && same_name(own, written)) found.push_back(i);
        if (!g.name.empty()) known.push_back(g.name);
        if (!own.empty()) known.push_back(own);
    }
    if (found.size() == 1) return found[0];
    if (found.size() > 1)
        throw InputError("several gauges are '" + printable(written) + "' (" + gauges_[found[0]].name + ", " +
                         gauges_[found[1]].name + "); name its gauge line");
    std::optional<std::string> near = nearest_word(written, known);
    std::string have;
    for (const std::string& k : known) have += (have.empty() ? "" : ", ") + k;
    throw InputError("no gauge '" + printable(written) + "' here (" + (have.empty() ? "none has a name" : have) + ")" +
                     (near ? "; did you mean '" + *near + "'?" : ""));
}

PointerResult PanelEngine::apply(const Step& s) {
    check_named(s);
    if (s.kind != Kind::expect) recent_keys_.clear();
    for (StepObserver* o : observers_) o->stepped(s);
    switch (s.kind) {
        case Kind::set:
            undrive(s.token);
            set_all(s.token, s.value);
            break;
        case Kind::bcd:
            undrive(s.token);
            for (Gauge& g : gauges_) {
                g.loaded.host->set_bcd(s.token, s.word);
                if (options_.journal) g.journal.bcd(s.token, s.word);
            }
            break;
        case Kind::tick:
            undrive(sim::var::tick_count);
            set_all(sim::var::tick_count, s.value);
            break;
        case Kind::ramp:
        case Kind::hold_value:
            drive(s);
            break;
        case Kind::expect:
            expect(s);
            break;
        case Kind::advance:
            for (Gauge& g : gauges_) {
                double tick = g.loaded.host->var(sim::var::tick_count) + s.value;
                g.loaded.host->set_var(sim::var::tick_count, tick);
                if (options_.journal) g.journal.set(sim::var::tick_count, tick);
            }
            if (model_ && !gauges_.empty())
                model_->take(sim::var::tick_count, gauges_[0].loaded.host->var(sim::var::tick_count));
            frame();
            break;
        case Kind::frame:
            for (int n = 0; n < s.count; ++n) frame();
            break;
        case Kind::draw:
            draw(gauges_.size() == 1 && s.gauge.empty() ? 0 : index_of(s.gauge));
            break;
        case Kind::hold:
            return s.hold_frames > 0 ? held_for(s) : pointer(s);
        case Kind::click:
        case Kind::press:
            return pointer(s);
        case Kind::release:
            release(s);
            break;
        case Kind::render:
            render(s.path);
            break;
    }
    return {};
}

// A value the script sets reaches every gauge; the model keeps it too where it can, so that
// it does not publish its own over it.
void PanelEngine::set_all(uint32_t token, double value) {
    for (Gauge& g : gauges_) {
        g.loaded.host->set_var(token, value);
        if (options_.journal) g.journal.set(token, value);
    }
    if (model_ && model_->take(token, value)) published_[token] = model::HostValue{false, value, 0};
}

// The model's values that changed since it last published reach every gauge, each as the
// set or bcd step a script would say.
void PanelEngine::publish() {
    if (!model_) return;
    if (options_.flight) {
        options_.flight->advance_to(model_->value(sim::var::tick_count).value_or(model::HostValue{}).number);
        options_.flight->feed(*model_);
    }
    for (const auto& [token, v] : model_->values()) {
        auto it = published_.find(token);
        if (it != published_.end() && it->second == v) continue;
        published_[token] = v;
        Step s = v.bcd ? Step{.kind = Kind::bcd, .token = token, .word = v.word}
                       : Step{.kind = Kind::set, .token = token, .value = v.number};
        for (StepObserver* o : observers_) o->stepped(s);
        for (Gauge& g : gauges_) {
            if (v.bcd)
                g.loaded.host->set_bcd(token, v.word);
            else
                g.loaded.host->set_var(token, v.number);
            if (options_.journal) v.bcd ? g.journal.bcd(token, v.word) : g.journal.set(token, v.number);
        }
    }
}

// Every gauge's frame, then the key events they sent (the model hears them only after all
// were drawn), then the held buttons that are due repeat for the next frame. The frames go out
// to every gauge before any is awaited, so gauges in workers draw at once; their results are
// taken in order.
void PanelEngine::frame() {
    feed();
    publish();
    ++frames_;
    std::vector<bool> drawn(gauges_.size());
    std::vector<bool> begun(gauges_.size());
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        if (!gauges_[i].failure.empty()) continue;
        gauges_[i].loaded.host->begin_draw(GaugeHost::Pass::frame);
        if (options_.journal) gauges_[i].journal.frame();
        begun[i] = true;
    }
    std::exception_ptr failure;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        if (!begun[i]) continue;
        Gauge& g = gauges_[i];
        if (failure) {
            // The step ends in the first failure; the passes still out are only taken back.
            try {
                g.loaded.host->finish_draw();
            } catch (const std::exception&) {
            }
            continue;
        }
        try {
            if (!call(i, [&] { g.views = g.loaded.host->finish_draw(); })) continue;
        } catch (...) {
            failure = std::current_exception();
            continue;
        }
        ++g.draws;
        drawn[i] = true;
        for (StepObserver* o : observers_) o->drawn(i);
    }
    if (failure) std::rethrow_exception(failure);
    double tick = gauges_.empty() ? 0 : gauges_[0].loaded.host->var(sim::var::tick_count);
    for (StepObserver* o : observers_) o->frame_begins(frames_, tick);
    for (std::size_t i = 0; i < gauges_.size(); ++i)
        if (drawn[i])
            for (StepObserver* o : observers_) o->views(i, gauges_[i].views);
    for (std::size_t i = 0; i < gauges_.size(); ++i) report_events(i);
    repeat_held();
    settle();
    for (StepObserver* o : observers_) o->frame_ends();
}

void PanelEngine::follow(VariableTrack track) {
    track_ = std::move(track);
    track_row_ = 0;
}

// This frame's values of the track and of each driven variable: a ramp's k-th frame shows
// FROM + (TO - FROM) * k / TICKS, so its last shows TO.
void PanelEngine::feed() {
    if (track_ && track_row_ < track_->rows()) {
        std::size_t columns = track_->tokens.size();
        for (std::size_t c = 0; c < columns; ++c)
            if (const std::optional<double>& v = track_->values[track_row_ * columns + c])
                set_all(track_->tokens[c], *v);
        ++track_row_;
    }
    for (Drive& d : drives_) {
        ++d.done;
        double v = d.done >= d.ticks ? d.to : d.from + (d.to - d.from) * d.done / d.ticks;
        set_all(d.token, v);
    }
}

// After a frame: a drive that ran its ticks ends, a hold-value giving its value back.
void PanelEngine::settle() {
    for (const Drive& d : drives_)
        if (d.done >= d.ticks && d.restore) set_all(d.token, *d.restore);
    std::erase_if(drives_, [](const Drive& d) { return d.done >= d.ticks; });
}

// The step itself sets the first value at once, as a set would; a new drive of a variable
// takes the place of the one before.
void PanelEngine::drive(const Step& s) {
    std::optional<double> before;
    if (s.kind == Kind::hold_value) {
        auto running = std::find_if(drives_.begin(), drives_.end(), [&](const Drive& d) { return d.token == s.token; });
        // A hold over a hold gives back what was there before both.
        if (running != drives_.end() && running->restore)
            before = running->restore;
        else if (!gauges_.empty())
            before = gauges_[0].loaded.host->var(s.token);
    }
    undrive(s.token);
    set_all(s.token, s.value);
    double to = s.kind == Kind::ramp ? s.to : s.value;
    drives_.push_back(Drive{s.token, s.value, to, s.count, 0, before});
}

void PanelEngine::undrive(uint32_t token) {
    std::erase_if(drives_, [&](const Drive& d) { return d.token == token; });
}

// The model's value where it keeps one, else what the gauges hold.
std::optional<model::HostValue> PanelEngine::current(uint32_t token) const {
    if (model_)
        if (std::optional<model::HostValue> v = model_->value(token)) return v;
    if (gauges_.empty()) return std::nullopt;
    double number = gauges_[0].loaded.host->var(token);
    return model::HostValue{false, number, static_cast<uint32_t>(var_bits(number))};
}

void PanelEngine::expect(const Step& s) {
    std::string subject;
    std::optional<std::string> failure;
    auto listed = [&] {
        std::string text;
        for (std::size_t k = 0; k < recent_keys_.size() && k < 8; ++k)
            text += (k == 0 ? "" : ", ") + key_event_label(recent_keys_[k]);
        if (recent_keys_.size() > 8) text += " and " + std::to_string(recent_keys_.size() - 8) + " more";
        return text.empty() ? std::string("none") : text;
    };
    switch (s.check) {
        case Step::Check::element: {
            std::size_t i = target_of(s.target);
            const std::vector<ElementInfo>& elements = gauges_[i].loaded.host->elements();
            std::size_t e = find_element(elements, s.element);
            subject = (gauges_[i].name.empty() ? "" : gauges_[i].name + " ") + element_label(elements, e);
            const std::vector<ElementView>& views = gauges_[i].views;
            std::optional<std::string> difference = e < views.size()
                                                        ? element_difference(elements[e], views[e], s.expected)
                                                        : std::optional<std::string>("it has drawn no frame yet");
            if (difference) failure = subject + ": " + *difference;
            break;
        }
        case Step::Check::key:
            subject = "key event " + key_event_label(s.token);
            if (std::find(recent_keys_.begin(), recent_keys_.end(), s.token) == recent_keys_.end())
                failure = "expected " + subject + " from the step before, got " + listed();
            break;
        case Step::Check::no_key:
            subject = "no key event";
            if (!recent_keys_.empty()) failure = "expected no key event from the step before, got " + listed();
            break;
        case Step::Check::var:
        case Step::Check::bcd: {
            subject = "variable " + variable_label(s.token);
            std::optional<model::HostValue> v = current(s.token);
            std::string got = !v       ? "nothing"
                              : v->bcd ? "bcd " + hex(v->word, {.prefix = false})
                                       : gaugehost::log_number(v->number);
            std::string want =
                s.check == Step::Check::bcd ? "bcd " + hex(s.word, {.prefix = false}) : gaugehost::log_number(s.value);
            // A plain number's low word is the BCD word a bcd step left there.
            if (s.check == Step::Check::bcd && v && !v->bcd) got = "bcd " + hex(v->word, {.prefix = false});
            if (got != want) failure = subject + ": expected " + want + ", got " + got;
            break;
        }
    }
    for (StepObserver* o : observers_) o->expected(s, subject, failure);
}

// One gauge drawn again without an update, as a panel repaints between its updates. Not a
// frame: frames keep their numbers and a held button's repeats their schedule.
void PanelEngine::draw(std::size_t i) {
    publish();
    Gauge& g = gauges_[i];
    if (options_.journal && g.failure.empty()) g.journal.redraw();
    if (!call(i, [&] { g.views = g.loaded.host->redraw(); })) return;
    ++g.draws;
    for (StepObserver* o : observers_) o->drawn(i);
    double tick = g.loaded.host->var(sim::var::tick_count);
    for (StepObserver* o : observers_) o->draw_begins(i, tick);
    for (StepObserver* o : observers_) o->views(i, g.views);
    report_events(i);
}

std::optional<panel::Point> PanelEngine::reach(std::size_t i, int64_t x, int64_t y) const {
    const panel::LoadedGauge& g = gauges_[i].loaded;
    if (g.placement) {
        const render::Rect& p = g.placement->place;
        // Within the place the coordinates fit an int; to_gauge decides the rest.
        if (x < p.x || y < p.y || x - p.x >= p.width || y - p.y >= p.height) return std::nullopt;
        return g.placement->to_gauge(static_cast<int>(x), static_cast<int>(y));
    }
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return std::nullopt;
    return panel::Point{static_cast<int>(x), static_cast<int>(y)};
}

// Among several modules each takes its own pixels; a lone gauge takes any point.
std::optional<panel::Point> PanelEngine::aim(std::size_t i, int32_t x, int32_t y) const {
    if (gauges_[i].name.empty() && !gauges_[i].loaded.placement) return panel::Point{x, y};
    return reach(i, x, y);
}

gaugehost::PointerLine PanelEngine::pointer_line(std::size_t i, const std::string& verb, int32_t x, int32_t y,
                                                 std::optional<panel::Point> at, int area) const {
    gaugehost::PointerLine line{.verb = verb, .gauge = gauges_[i].name, .x = x, .y = y, .area = area};
    if (!line.gauge.empty()) line.at = at;
    return line;
}

PointerResult PanelEngine::pointer(const Step& s) {
    std::size_t i = gauges_.size() == 1 && s.gauge.empty() ? 0 : index_of(s.gauge);
    Gauge& g = gauges_[i];
    bool hold = s.kind == Kind::hold;
    auto at = aim(i, s.x, s.y);
    PointerResult result{.at = at};
    if (at && options_.journal && g.failure.empty()) hold ? g.journal.hold(at->x, at->y) : g.journal.click(at->x, at->y);
    if (at && !call(i, [&] {
            result.area =
                hold ? g.loaded.host->hold(at->x, at->y) : g.loaded.host->click(at->x, at->y);
        })) {
        result.failed = true;
        return result;
    }
    if (result.area >= 0) result.repeats = g.loaded.host->mouse_list()[static_cast<std::size_t>(result.area)].repeats();
    gaugehost::PointerLine line = pointer_line(i, gaugehost::verb_of(s), s.x, s.y, at, result.area);
    for (StepObserver* o : observers_) o->pointer(i, line, &s);
    report_events(i);
    if (s.kind == Kind::press) {
        // Outside its place a press holds nothing that could repeat.
        g.held = HeldButton{s.x, s.y, at, result.area, at && result.repeats, 0};
    }
    return result;
}

// A hold that lasts: down as a press is, its frames run with the button repeating on the
// press's schedule, then let go.
PointerResult PanelEngine::held_for(const Step& s) {
    std::size_t i = gauges_.size() == 1 && s.gauge.empty() ? 0 : index_of(s.gauge);
    PointerResult result = pointer(s);
    if (result.failed) return result;
    gauges_[i].held = HeldButton{s.x, s.y, result.at, result.area, result.at && result.repeats, 0};
    for (int n = 0; n < s.hold_frames; ++n) frame();
    gauges_[i].held.reset();
    return result;
}

void PanelEngine::release(const Step& s) {
    std::size_t i = gauges_.size() == 1 && s.gauge.empty() ? 0 : index_of(s.gauge);
    bool was_held = gauges_[i].held.has_value();
    gauges_[i].held.reset();
    for (StepObserver* o : observers_) o->released(i, was_held, s);
}

// After the frame, each held button that is due repeats: the next frame shows it, as the live
// panel's tick does.
void PanelEngine::repeat_held() {
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        Gauge& g = gauges_[i];
        if (!g.held || !g.failure.empty()) continue;
        ++g.held->frames;
        if (!g.held->repeats || !hold_repeat_due(g.held->frames + 1)) continue;
        HeldButton h = *g.held;
        if (options_.journal) g.journal.hold(h.at->x, h.at->y);
        int area = -1;
        if (!call(i, [&] { area = g.loaded.host->hold(h.at->x, h.at->y); })) continue;
        gaugehost::PointerLine line = pointer_line(i, "hold", h.x, h.y, h.at, area);
        for (StepObserver* o : observers_) o->pointer(i, line, nullptr);
        report_events(i);
    }
}

void PanelEngine::set_audit(bool on) {
    audit_ = on;
    for (Gauge& g : gauges_) g.loaded.host->set_audit(on ? 1 : 0);
}

void PanelEngine::report_events(std::size_t i) {
    GaugeHost& host = *gauges_[i].loaded.host;
    host.take_lookups();  // nothing here uses them; left alone they would pile up
    if (audit_) {
        std::vector<AuditNote> notes = host.take_audit();
        uint32_t dropped = host.take_audit_dropped();
        for (StepObserver* o : observers_) o->audited(i, notes, dropped);
    }
    tell_events(i, host.take_key_events(), host.take_sounds());
}

void PanelEngine::tell_events(std::size_t i, const std::vector<KeyEvent>& keys, const std::vector<SoundRequest>& sounds) {
    if (keys.empty() && sounds.empty()) return;
    for (const KeyEvent& e : keys)
        if (recent_keys_.size() < limits::kExpectKeysKept &&
            std::find(recent_keys_.begin(), recent_keys_.end(), e.id) == recent_keys_.end())
            recent_keys_.push_back(e.id);
    for (StepObserver* o : observers_) o->events(i, keys, sounds);
    if (!model_) return;
    for (const KeyEvent& e : keys) {
        model::EventOutcome outcome = model_->apply(e.id, e.value);
        for (StepObserver* o : observers_) o->model_changed(i, outcome);
    }
}

render::Rect PanelEngine::place(std::size_t i) const { return gauges_[i].place; }

// A picture the module's bitmaps cannot make names the module: a panel holds several.
render::Image PanelEngine::face_of(Gauge& g, std::vector<render::RenderNote>& drawn) {
    try {
        return render::render_frame(g.loaded.host->elements(), g.views, panel::bitmaps_of(g.loaded), *text_, &drawn);
    } catch (const HostError& e) {
        throw HostError(printable(g.loaded.file, limits::kErrorLineBytes / 4) + ": " + e.what());
    }
}

render::Image PanelEngine::picture(std::vector<std::string>* notes) {
    bool lone = gauges_.size() == 1 && !gauges_[0].loaded.placement;
    if (lone) {
        Gauge& g = gauges_[0];
        std::vector<render::RenderNote> drawn;
        render::Image face = face_of(g, drawn);
        if (notes != nullptr)
            for (const auto& n : drawn) notes->push_back("element " + std::to_string(n.element) + ": " + n.what);
        return face;
    }
    render::Image out = canvas_;
    for (Gauge& g : gauges_) {
        std::vector<render::RenderNote> drawn;
        render::Image face = face_of(g, drawn);
        if (g.loaded.placement) face = g.loaded.placement->scaled(std::move(face));
        render::blit_keyed(out, face, g.place.x, g.place.y);
        if (notes != nullptr)
            for (const auto& n : drawn)
                notes->push_back(g.name + " element " + std::to_string(n.element) + ": " + n.what);
    }
    return out;
}

void PanelEngine::render(const std::string& path) {
    frame();
    std::vector<std::string> notes;
    render::Image out = picture(&notes);
    render::write_png(path, out);
    for (StepObserver* o : observers_) o->rendered(path, out, notes);
}

void apply_steps(PanelEngine& engine, const std::vector<Step>& steps) {
    // A step that cannot apply is refused before the first runs, not after its output.
    for (const Step& step : steps) {
        try {
            engine.check(step);
        } catch (const InputError& e) {
            throw InputError(gaugehost::describe(step) + ": " + e.what());
        }
    }
    for (const Step& step : steps) {
        try {
            engine.apply(step);
        } catch (const HostError& e) {
            throw HostError(gaugehost::describe(step) + ": " + e.what());
        } catch (const InputError& e) {
            throw InputError(gaugehost::describe(step) + ": " + e.what());
        }
    }
}

}  // namespace host::engine
