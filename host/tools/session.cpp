#include "host/tools/session.h"

#include <sstream>

#include "frame/sim_ids.h"
#include "host/hex.h"
#include "host/render/png_writer.h"
#include "host/tools/run_log.h"

namespace gaugehost {

std::string at(const Step& s) {
    return (s.gauge.empty() ? "" : s.gauge + ":") + std::to_string(s.x) + "," + std::to_string(s.y);
}

std::string describe(const Step& s) {
    std::ostringstream out;
    switch (s.kind) {
        case Step::Kind::set: out << "set " << s.token << " " << log_number(s.value); break;
        case Step::Kind::bcd: out << "bcd " << s.token << " " << host::hex(s.word, {.prefix = false}); break;
        case Step::Kind::frame: out << "frame " << s.count; break;
        case Step::Kind::click: out << "click " << at(s); break;
        case Step::Kind::hold: out << "hold " << at(s); break;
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
            gauge_.set_var(sim::var::tick_count, gauge_.var(sim::var::tick_count) + s.value);
            frame();
            break;
        case Step::Kind::frame:
            for (int i = 0; i < s.count; ++i) frame();
            break;
        case Step::Kind::click:
        case Step::Kind::hold: {
            bool click = s.kind == Step::Kind::click;
            int area = click ? gauge_.click(s.x, s.y) : gauge_.hold(s.x, s.y);
            if (log_ != nullptr) {
                *log_ << (click ? "click " : "hold ") << s.x << "," << s.y << ": ";
                if (area < 0) *log_ << (click ? "no mouse area" : "no repeating mouse area") << "\n";
                else *log_ << "area " << area << "\n";
            }
            if (area < 0 && (click || log_ == nullptr))
                warnings_ << "warning: " << describe(s) << " reaches no " << (click ? "" : "repeating ")
                          << "mouse area\n";
            report_events();
            break;
        }
        case Step::Kind::render:
            render(s.path);
            break;
    }
}

std::vector<host::ElementView> Session::frame() {
    std::vector<host::ElementView> views = gauge_.frame();
    ++frames_;
    print_frame(views);
    report_events();
    return views;
}

void Session::render(const std::string& path) {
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
    out << "frame " << frames_ << " (tick " << log_number(gauge_.var(sim::var::tick_count)) << ")\n";
    print_views(out, gauge_, views, "  ");
}

void Session::report_events() {
    std::vector<host::KeyEvent> keys = gauge_.take_key_events();
    std::vector<host::SoundRequest> sounds = gauge_.take_sounds();
    if (log_ == nullptr) return;
    print_events(*log_, keys, sounds, "");
}

}  // namespace gaugehost
