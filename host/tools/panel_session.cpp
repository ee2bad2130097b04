/*
 * Plays parsed steps on every gauge of one panel window. apply() routes them: variable steps go to
 * all gauges, a click or hold goes to the one gauge line it names, and frame, advance and render
 * steps run through frame(). That method refills views_, which render() then composes into the
 * picture. Install, click and frame each end by draining the gauges' key events and sounds, so the
 * log shows them under the step that caused them.
 */
#include "host/tools/panel_session.h"

#include "frame/sim_ids.h"
#include "host/render/png_writer.h"
#include "host/tools/run_log.h"
#include "host/tools/session.h"

namespace gaugehost {

PanelSession::PanelSession(host::panel::PanelWindow& window, const host::render::TextRenderer& text, std::ostream* log,
                           std::ostream& warnings)
    : window_(window), text_(text), log_(log), warnings_(warnings) {}

void PanelSession::all(const std::function<void(host::GaugeHost&)>& action) {
    for (host::panel::PanelGauge& g : window_.gauges()) action(*g.host);
}

void PanelSession::install() {
    for (host::panel::PanelGauge& g : window_.gauges()) {
        g.host->install();
        report_events(g);
    }
}

// The test compares two yes/no answers: a pointer step must name a gauge line and any other step
// must not. A click without a gauge gets the first message, a frame step with one the second.
void PanelSession::apply(const Step& s) {
    if ((s.kind == Step::Kind::click || s.kind == Step::Kind::hold) != !s.gauge.empty())
        throw UsageError(s.gauge.empty() ? "a click or hold on a panel names its gauge line (gauge01:X,Y)"
                                         : "only clicks and holds name a gauge line");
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
            // Each gauge advances from its own count, so a difference between gauges stays: counts
            // of 18 and 20 with a step of 5 become 23 and 25. One frame follows, however large the
            // step.
            all([&](host::GaugeHost& g) { g.set_var(sim::var::tick_count, g.var(sim::var::tick_count) + s.value); });
            frame();
            break;
        case Step::Kind::frame:
            for (int i = 0; i < s.count; ++i) frame();
            break;
        case Step::Kind::click:
        case Step::Kind::hold:
            click(s);
            break;
        case Step::Kind::render:
            render(s.path);
            break;
    }
}

int PanelSession::click(const Step& s) {
    host::panel::PanelGauge& g = window_.gauge(s.gauge);
    bool is_click = s.kind == Step::Kind::click;
    std::optional<host::panel::Point> p = g.placement.to_gauge(s.x, s.y);
    // -1 stands for both misses: a point outside the gauge's place, where the host is not called,
    // and a point that hits no area.
    int area = -1;
    if (p) area = is_click ? g.host->click(p->x, p->y) : g.host->hold(p->x, p->y);
    if (log_ != nullptr) {
        *log_ << (is_click ? "click " : "hold ") << at(s) << ": ";
        if (!p)
            *log_ << "outside " << s.gauge << "\n";
        else if (area < 0)
            *log_ << (is_click ? "no mouse area" : "no repeating mouse area") << " at " << p->x << "," << p->y << "\n";
        else
            *log_ << "area " << area << " at " << p->x << "," << p->y << "\n";
    }
    // With a log, a hold that reaches no repeating area has already been told there, so it warns
    // only without one. A click that reaches nothing warns either way.
    if (!p)
        warnings_ << "warning: " << describe(s) << " lies outside " << s.gauge << "'s place\n";
    else if (area < 0 && (is_click || log_ == nullptr))
        warnings_ << "warning: " << describe(s) << " reaches no " << (is_click ? "" : "repeating ") << "mouse area\n";
    report_events(g);
    return area;
}

void PanelSession::frame() {
    ++frames_;
    views_.clear();
    // views_[i] belongs to gauges()[i]; the printing loop below pairs them by index, so the gauge
    // list must keep its order between the two.
    for (host::panel::PanelGauge& g : window_.gauges()) views_.push_back(g.host->frame());
    if (log_ != nullptr) {
        double tick = window_.gauges().empty() ? 0 : window_.gauges()[0].host->var(sim::var::tick_count);
        *log_ << "frame " << frames_ << " (tick " << log_number(tick) << ")\n";
        for (std::size_t i = 0; i < views_.size(); ++i)
            print_views(*log_, *window_.gauges()[i].host, views_[i], "  " + window_.gauges()[i].line.key + " ");
    }
    for (host::panel::PanelGauge& g : window_.gauges()) report_events(g);
}

// Runs a frame of its own, which counts: after "frame 2" a render step draws the third.
void PanelSession::render(const std::string& path) {
    frame();
    std::vector<std::string> notes;
    host::render::Image picture = window_.compose(views_, text_, &notes);
    host::render::write_png(path, picture);
    for (const std::string& n : notes) warnings_ << "warning: " << n << "\n";
    if (log_ != nullptr) *log_ << "wrote " << path << " (" << picture.width << "x" << picture.height << ")\n";
}

void PanelSession::report_events(host::panel::PanelGauge& g) {
    // Taken even without a log, so that old events do not turn up under a later step.
    std::vector<host::KeyEvent> keys = g.host->take_key_events();
    std::vector<host::SoundRequest> sounds = g.host->take_sounds();
    if (log_ != nullptr) print_events(*log_, keys, sounds, g.line.key + " ");
}

}  // namespace gaugehost
