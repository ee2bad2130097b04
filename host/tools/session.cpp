#include "host/tools/session.h"

#include <cstdio>
#include <iomanip>
#include <sstream>

#include "frame/sim_ids.h"
#include "host/hex.h"
#include "host/render/png_writer.h"

namespace gaugehost {
namespace {

std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string describe(const Step& s) {
    std::ostringstream out;
    switch (s.kind) {
        case Step::Kind::set: out << "set " << s.token << " " << number(s.value); break;
        case Step::Kind::bcd: out << "bcd " << s.token << " " << host::hex(s.word, {.prefix = false}); break;
        case Step::Kind::frame: out << "frame " << s.count; break;
        case Step::Kind::click: out << "click " << s.x << "," << s.y; break;
        case Step::Kind::hold: out << "hold " << s.x << "," << s.y; break;
        case Step::Kind::tick: out << "tick " << number(s.value); break;
        case Step::Kind::advance: out << "advance " << number(s.value); break;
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
    out << "frame " << frames_ << " (tick " << number(gauge_.var(sim::var::tick_count)) << ")\n";
    const auto& elements = gauge_.elements();
    for (std::size_t i = 0; i < views.size() && i < elements.size(); ++i) {
        const host::ElementInfo& e = elements[i];
        const host::ElementView& v = views[i];
        if (e.kind == host::ElementKind::static_image && !v.hidden()) continue;
        out << "  #" << std::left << std::setw(3) << i << std::right << host::kind_name(e.kind) << " (" << e.x << ","
            << e.y << ")";
        switch (e.kind) {
            case host::ElementKind::string:
                out << " " << quoted(v.text) << " -> " << number(v.result);
                break;
            case host::ElementKind::icon:
                out << " image " << number(v.result) << " of " << e.image_count;
                break;
            case host::ElementKind::slider:
                out << " x " << number(v.result) << " y " << number(v.y_result);
                break;
            default:
                break;
        }
        if (v.hidden()) out << " hidden";
        out << "\n";
    }
}

void Session::report_events() {
    std::vector<host::KeyEvent> keys = gauge_.take_key_events();
    std::vector<host::SoundRequest> sounds = gauge_.take_sounds();
    if (log_ == nullptr) return;
    for (const auto& k : keys)
        *log_ << "key event " << k.id << " (" << host::hex(k.id, {.upper = true}) << ") value " << k.value << "\n";
    for (const auto& s : sounds)
        *log_ << "sound " << quoted(s.sound) << " flags " << host::hex(s.flags) << "\n";
}

}  // namespace gaugehost
