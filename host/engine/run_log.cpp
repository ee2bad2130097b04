#include "host/engine/run_log.h"

#include <cstdio>
#include <iomanip>

#include "host/base/hex.h"

namespace gaugehost {

std::string log_number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string log_quoted(const std::string& text) {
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

void print_views(std::ostream& out, const host::GaugeHost& gauge, const std::vector<host::ElementView>& views,
                 const std::string& prefix) {
    const auto& elements = gauge.elements();
    for (std::size_t i = 0; i < views.size() && i < elements.size(); ++i) {
        const host::ElementInfo& e = elements[i];
        const host::ElementView& v = views[i];
        if (e.kind == host::ElementKind::static_image && !v.hidden()) continue;
        out << prefix << "#" << std::left << std::setw(3) << i << std::right << host::kind_name(e.kind) << " (" << e.x
            << "," << e.y << ")";
        switch (e.kind) {
            case host::ElementKind::string:
                out << " " << log_quoted(v.text) << " -> " << log_number(v.result);
                break;
            case host::ElementKind::icon:
                out << " image " << log_number(v.result) << " of " << e.image_count;
                break;
            case host::ElementKind::slider:
                out << " x " << log_number(v.result) << " y " << log_number(v.y_result);
                break;
            default:
                break;
        }
        if (v.hidden()) out << " hidden";
        out << "\n";
    }
}

void print_frame_line(std::ostream& out, int frame, double tick) {
    out << "frame " << frame << " (tick " << log_number(tick) << ")\n";
}

void print_draw_line(std::ostream& out, const std::string& gauge, double tick) {
    out << "draw " << (gauge.empty() ? "" : gauge + " ") << "(tick " << log_number(tick) << ")\n";
}

void print_pointer(std::ostream& out, const PointerLine& p) {
    bool several = !p.gauge.empty();
    out << p.verb << " " << (several ? p.gauge + ":" : "") << p.x << "," << p.y << ": ";
    if (several && !p.at) {
        out << "outside " << p.gauge << "\n";
        return;
    }
    if (p.area < 0) out << (p.verb == "hold" ? "no repeating mouse area" : "no mouse area");
    else out << "area " << p.area;
    if (several) out << " at " << p.at->first << "," << p.at->second;
    out << "\n";
}

void print_release(std::ostream& out, const std::string& gauge) {
    out << "release" << (gauge.empty() ? "" : " " + gauge) << "\n";
}

void print_events(std::ostream& out, const std::vector<host::KeyEvent>& keys,
                  const std::vector<host::SoundRequest>& sounds, const std::string& prefix) {
    for (const auto& k : keys)
        out << prefix << "key event " << k.id << " (" << host::hex(k.id, {.upper = true}) << ") value " << k.value
            << "\n";
    for (const auto& s : sounds)
        out << prefix << "sound " << log_quoted(s.sound) << " flags " << host::hex(s.flags) << "\n";
}

}  // namespace gaugehost
