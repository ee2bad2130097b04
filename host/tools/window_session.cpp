/*
 * Carries out script steps on the gauges of one panel window and prints what follows from them.
 * apply() checks whether the step may name a gauge, then sends variables and frames to every gauge
 * and pointer or draw steps to the named one. frame() is the centre: it refills views_, which
 * render() composes into a picture, and afterwards lets buttons recorded in held_ by a press
 * repeat. After each action that can make a gauge send key events or sounds, report_events()
 * collects them, so they are printed next to their cause.
 */
#include "host/tools/window_session.h"

#include "frame/sim_ids.h"
#include "host/render/png_writer.h"
#include "host/tools/run_log.h"
#include "host/tools/session.h"

namespace gaugehost {

WindowSession::WindowSession(host::panel::PanelWindow& window, const host::render::TextRenderer& text, std::ostream* log,
                           std::ostream& warnings)
    : window_(window), text_(text), log_(log), warnings_(warnings), held_(window.gauges().size()) {}

void WindowSession::all(const std::function<void(host::GaugeHost&)>& action) {
    for (host::panel::PanelGauge& g : window_.gauges()) action(*g.host);
}

void WindowSession::install() {
    for (host::panel::PanelGauge& g : window_.gauges()) {
        g.host->install();
        report_events(g);
    }
}

void WindowSession::apply(const Step& s) {
    bool pointer = s.kind == Step::Kind::click || s.kind == Step::Kind::hold || s.kind == Step::Kind::press ||
                   s.kind == Step::Kind::release;
    bool named = pointer || s.kind == Step::Kind::draw;
    // True in both wrong cases: a pointer or draw step without a gauge, and any other step with
    // one. Past this point s.gauge can be used for a lookup without asking again.
    if (named != !s.gauge.empty())
        throw InputError(s.gauge.empty() ? (pointer ? "a pointer step among several gauges names its gauge line (gauge01:X,Y)"
                                                    : "a draw step among several gauges names its gauge line (draw gauge01)")
                                         : "only pointer and draw steps name a gauge line");
    switch (s.kind) {
        case Step::Kind::set:
            all([&](host::GaugeHost& g) { g.set_var(s.token, s.value); });
            break;
        case Step::Kind::bcd:
            all([&](host::GaugeHost& g) { g.set_bcd(s.token, s.word); });
            break;
        case Step::Kind::tick:
            all([&](host::GaugeHost& g) { g.set_var(sim::var::tick_count, s.value); });
            break;
        case Step::Kind::advance:
            // Each gauge counts on from its own tick count, and the frame comes after all of them
            // have moved, so it shows the new time everywhere.
            all([&](host::GaugeHost& g) { g.set_var(sim::var::tick_count, g.var(sim::var::tick_count) + s.value); });
            frame();
            break;
        case Step::Kind::frame:
            for (int i = 0; i < s.count; ++i) frame();
            break;
        case Step::Kind::draw:
            redraw(window_.gauge(s.gauge));
            break;
        case Step::Kind::click:
        case Step::Kind::hold:
        case Step::Kind::press:
            click(s);
            break;
        case Step::Kind::release: {
            std::size_t index = index_of(window_.gauge(s.gauge));
            // A release with nothing held only warns; the reset is then harmless and the release
            // is still logged.
            if (!held_[index]) warnings_ << "warning: " << describe(s) << ": no button is pressed\n";
            held_[index].reset();
            if (log_ != nullptr) print_release(*log_, s.gauge);
            break;
        }
        case Step::Kind::render:
            render(s.path);
            break;
    }
}

// The window pixel is first mapped into the gauge. Outside its place nothing is sent and the area
// stays -1, which is also the answer when no area is reached. A press goes through the host's
// click() like a click does, and differs only in what it leaves in held_. A hold that reaches no
// area warns only without a log, since the pointer line in the log already carries the -1.
int WindowSession::click(const Step& s) {
    host::panel::PanelGauge& g = window_.gauge(s.gauge);
    bool hold = s.kind == Step::Kind::hold;
    std::optional<host::panel::Point> p = g.placement.to_gauge(s.x, s.y);
    int area = -1;
    if (p) area = hold ? g.host->hold(p->x, p->y) : g.host->click(p->x, p->y);
    print_pointer(g, verb_of(s), s.x, s.y, p, area);
    if (!p)
        warnings_ << "warning: " << describe(s) << " lies outside " << s.gauge << "'s place\n";
    else if (area < 0 && (!hold || log_ == nullptr))
        warnings_ << "warning: " << describe(s) << " reaches no " << (hold ? "repeating " : "") << "mouse area\n";
    report_events(g);
    if (s.kind == Step::Kind::press) {
        // Outside its place a press holds nothing that could repeat.
        held_[index_of(g)] = p ? HeldButton::after_press(*g.host, s.x, s.y, area) : HeldButton{s.x, s.y, false};
    }
    return area;
}

void WindowSession::print_pointer(const host::panel::PanelGauge& g, const std::string& verb, int32_t x, int32_t y,
                                 std::optional<host::panel::Point> at, int area) {
    if (log_ == nullptr) return;
    PointerLine line{.verb = verb, .gauge = g.line.key, .x = x, .y = y, .area = area};
    if (at) line.at = std::make_pair(at->x, at->y);
    gaugehost::print_pointer(*log_, line);
}

std::size_t WindowSession::index_of(const host::panel::PanelGauge& g) const {
    // The index is the distance from the first gauge in memory, so `g` must be a reference into
    // window_.gauges() itself; a copy would give a meaningless number.
    return static_cast<std::size_t>(&g - window_.gauges().data());
}

// After the frame, each held button that is due repeats: the next frame shows it.
void WindowSession::repeat_held() {
    for (std::size_t i = 0; i < held_.size(); ++i) {
        // Gauges without a held button are skipped before repeat_due() is asked, and the mapped
        // point below is used unchecked because only a press inside the place may come due.
        if (!held_[i] || !held_[i]->repeat_due()) continue;
        host::panel::PanelGauge& g = window_.gauges()[i];
        std::optional<host::panel::Point> p = g.placement.to_gauge(held_[i]->x, held_[i]->y);
        int area = g.host->hold(p->x, p->y);  // a repeating hold began inside the place
        print_pointer(g, "hold", held_[i]->x, held_[i]->y, p, area);
        report_events(g);
    }
}

void WindowSession::frame() {
    ++frames_;
    // Emptied first so that views_[i] belongs to gauge i, which the printing below relies on.
    views_.clear();
    for (host::panel::PanelGauge& g : window_.gauges()) views_.push_back(g.host->frame());
    if (log_ != nullptr) {
        // One tick stands for the whole window in the frame line: that of the first gauge, or 0
        // for a window without gauges.
        double tick = window_.gauges().empty() ? 0 : window_.gauges()[0].host->var(sim::var::tick_count);
        print_frame_line(*log_, frames_, tick);
        for (std::size_t i = 0; i < views_.size(); ++i)
            print_views(*log_, *window_.gauges()[i].host, views_[i], "  " + window_.gauges()[i].line.key + " ");
    }
    for (host::panel::PanelGauge& g : window_.gauges()) report_events(g);
    // Comes last so that events from drawing are printed before those a repeat causes.
    repeat_held();
}

// One gauge drawn again between frames, printed; a render draws its own frame.
void WindowSession::redraw(host::panel::PanelGauge& g) {
    // Kept in a local: views_ still holds the last full frame, and the frame count does not move.
    std::vector<host::ElementView> views = g.host->redraw();
    if (log_ != nullptr) {
        print_draw_line(*log_, g.line.key, g.host->var(sim::var::tick_count));
        print_views(*log_, *g.host, views, "  " + g.line.key + " ");
    }
    report_events(g);
}

void WindowSession::render(const std::string& path) {
    // Draws a fresh frame before composing, so the picture shows steps made since the last one. It
    // counts as a frame and lets held buttons repeat.
    frame();
    std::vector<std::string> notes;
    host::render::Image picture = window_.compose(views_, text_, &notes);
    host::render::write_png(path, picture);
    for (const std::string& n : notes) warnings_ << "warning: " << n << "\n";
    if (log_ != nullptr) *log_ << "wrote " << path << " (" << picture.width << "x" << picture.height << ")\n";
}

void WindowSession::report_events(host::panel::PanelGauge& g) {
    // Both lists are taken with or without a log; only the printing depends on it.
    std::vector<host::KeyEvent> keys = g.host->take_key_events();
    std::vector<host::SoundRequest> sounds = g.host->take_sounds();
    if (log_ != nullptr) print_events(*log_, keys, sounds, g.line.key + " ");
}

}  // namespace gaugehost
