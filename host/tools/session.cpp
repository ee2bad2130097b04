/*
 * Applies script steps to one loaded gauge and prints what comes of them. Session::apply sends
 * each step to the gauge or to a helper, and every drawn frame goes through frame(), whether it
 * came from a frame, advance or render step. A press leaves a HeldButton behind, which frame()
 * consults after each frame until a release clears it. Key events and sounds are collected after
 * each call that can raise them, so they follow the line of their cause in the log.
 */
#include "host/tools/session.h"

#include <sstream>

#include "frame/sim_ids.h"
#include "host/base/hex.h"
#include "host/gauge/hold_repeat.h"
#include "host/render/png_writer.h"
#include "host/tools/run_log.h"

namespace gaugehost {

std::string at(const Step& s) {
    return (s.gauge.empty() ? "" : s.gauge + ":") + std::to_string(s.x) + "," + std::to_string(s.y);
}

std::string verb_of(const Step& s) {
    switch (s.kind) {
        case Step::Kind::hold: return "hold";
        case Step::Kind::press: return "press";
        default: return "click";
    }
}

HeldButton HeldButton::after_press(const host::GaugeHost& gauge, int32_t x, int32_t y, int area) {
    // The test of area comes first: -1 must not reach the cast, where it would become a huge
    // index.
    return HeldButton{x, y, area >= 0 && gauge.mouse_list()[static_cast<std::size_t>(area)].repeats()};
}

bool HeldButton::repeat_due() {
    // Counted even where the area does not repeat. After the first frame since the press, frames
    // is 1 and the schedule is asked about frame 2.
    ++frames;
    // The repeat prepares the next frame, as the live panel's tick does.
    return repeats && host::hold_repeat_due(frames + 1);
}

std::string describe(const Step& s) {
    std::ostringstream out;
    switch (s.kind) {
        case Step::Kind::set: out << "set " << s.token << " " << log_number(s.value); break;
        case Step::Kind::bcd: out << "bcd " << s.token << " " << host::hex(s.word, {.prefix = false}); break;
        case Step::Kind::frame: out << "frame " << s.count; break;
        case Step::Kind::draw: out << "draw" << (s.gauge.empty() ? "" : " " + s.gauge); break;
        case Step::Kind::click: out << "click " << at(s); break;
        case Step::Kind::hold: out << "hold " << at(s); break;
        case Step::Kind::press: out << "press " << at(s); break;
        case Step::Kind::release: out << "release" << (s.gauge.empty() ? "" : " " + s.gauge); break;
        case Step::Kind::tick: out << "tick " << log_number(s.value); break;
        case Step::Kind::advance: out << "advance " << log_number(s.value); break;
        case Step::Kind::render: out << "render " << s.path; break;
    }
    if (s.line > 0) out << " (line " << std::dec << s.line << ")";
    return out.str();
}

Session::Session(host::GaugeHost& gauge, host::render::BitmapStore& bitmaps, const host::render::TextRenderer& text,
                 std::ostream* log, std::ostream& warnings)
    : gauge_(gauge), bitmaps_(bitmaps), text_(text), log_(log), warnings_(warnings) {}

void Session::install() {
    gauge_.install();
    // Events raised by the install are printed here, ahead of the first frame's line.
    report_events();
}

void Session::apply(const Step& s) {
    switch (s.kind) {
        case Step::Kind::set:
            gauge_.set_var(s.token, s.value);
            break;
        case Step::Kind::bcd:
            gauge_.set_bcd(s.token, s.word);
            break;
        case Step::Kind::tick:
            gauge_.set_var(sim::var::tick_count, s.value);
            break;
        case Step::Kind::advance:
            // Relative to the gauge's present clock: at tick 100, `advance 18` sets 118, and the
            // frame then runs at that tick.
            gauge_.set_var(sim::var::tick_count, gauge_.var(sim::var::tick_count) + s.value);
            frame();
            break;
        case Step::Kind::frame:
            for (int i = 0; i < s.count; ++i) frame();
            break;
        case Step::Kind::draw:
            redraw();
            break;
        case Step::Kind::click:
        case Step::Kind::hold:
        case Step::Kind::press:
            pointer(s);
            break;
        case Step::Kind::release:
            // A release without a press only warns: it is still logged, and the script goes on.
            if (!held_) warnings_ << "warning: " << describe(s) << ": no button is pressed\n";
            held_.reset();
            if (log_ != nullptr) print_release(*log_, "");
            break;
        case Step::Kind::render:
            render(s.path);
            break;
    }
}

void Session::pointer(const Step& s) {
    bool hold = s.kind == Step::Kind::hold;
    // The gauge gets a press as a click; the difference is the HeldButton kept below.
    int area = hold ? gauge_.hold(s.x, s.y) : gauge_.click(s.x, s.y);
    if (log_ != nullptr) print_pointer(*log_, {.verb = verb_of(s), .x = s.x, .y = s.y, .area = area});
    // With a log, a hold that reaches nothing shows only in its pointer line; without one it needs
    // the warning.
    if (area < 0 && (!hold || log_ == nullptr))
        warnings_ << "warning: " << describe(s) << " reaches no " << (hold ? "repeating " : "") << "mouse area\n";
    report_events();
    // A new press replaces a button still held and counts its frames from 0. Clicks and holds
    // leave the held button alone.
    if (s.kind == Step::Kind::press) held_ = HeldButton::after_press(gauge_, s.x, s.y, area);
}

std::vector<host::ElementView> Session::frame() {
    std::vector<host::ElementView> views = gauge_.frame();
    // Counted before printing, so the first frame is logged as 1.
    ++frames_;
    print_frame(views);
    report_events();
    // The repeat comes after the frame's own lines and events, so the log keeps them apart. The
    // views returned were taken before it.
    if (held_ && held_->repeat_due()) {
        int area = gauge_.hold(held_->x, held_->y);
        if (log_ != nullptr) print_pointer(*log_, {.verb = "hold", .x = held_->x, .y = held_->y, .area = area});
        report_events();
    }
    return views;
}

// Not a frame: a held button's repeats count frames only.
void Session::redraw() {
    std::vector<host::ElementView> views = gauge_.redraw();
    if (log_ != nullptr) {
        print_draw_line(*log_, "", gauge_.var(sim::var::tick_count));
        print_views(*log_, gauge_, views, "  ");
    }
    report_events();
}

void Session::render(const std::string& path) {
    // A render is a full frame: it is logged, counts in frames_ and may set off a held button's
    // repeat before the picture is drawn.
    std::vector<host::ElementView> views = frame();
    std::vector<host::render::RenderNote> notes;
    host::render::Image picture = host::render::render_frame(gauge_.elements(), views, bitmaps_, text_, &notes);
    host::render::write_png(path, picture);
    // After the write, so that a failed run ends in its one error line.
    for (const auto& n : notes) warnings_ << "warning: element " << n.element << ": " << n.what << "\n";
    if (log_ != nullptr) *log_ << "wrote " << path << " (" << picture.width << "x" << picture.height << ")\n";
}

void Session::print_frame(const std::vector<host::ElementView>& views) {
    if (log_ == nullptr) return;
    std::ostream& out = *log_;
    print_frame_line(out, frames_, gauge_.var(sim::var::tick_count));
    print_views(out, gauge_, views, "  ");
}

void Session::report_events() {
    // Taken before the log is checked, so a session that prints nothing takes them from the gauge
    // as well.
    std::vector<host::KeyEvent> keys = gauge_.take_key_events();
    std::vector<host::SoundRequest> sounds = gauge_.take_sounds();
    if (log_ == nullptr) return;
    print_events(*log_, keys, sounds, "");
}

}  // namespace gaugehost
