/*
 * Turns what a gauge showed and did into the lines of the run log, and takes such lines apart
 * again. One function builds an element's line in parts, so that callers can print it or compare
 * its name and value; the print functions write whole lines to the stream they are given. The
 * readers go by the exact spaces, '#' and brackets the printers put out, so a change of layout on
 * one side needs the same change on the other. Nothing is kept between calls.
 */
#include "host/engine/run_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "host/base/hex.h"

namespace gaugehost {

// Six significant digits: 118.5 prints as "118.5" and 1234567 as "1.23457e+06", so close values
// can share one text.
std::string log_number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string log_quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so a byte from 0x80 up is not taken for a negative number and prints as two hex
    // digits: a tab gives \x09, byte 0xE9 gives \xe9. A line break is escaped too, which keeps a
    // gauge's text on one log line.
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

// Stricter than the printed text, which is rounded: results 1.0000001 and 1.0000002 both print as
// 1 but count as different here.
bool prints_alike(const host::ElementView& a, const host::ElementView& b) {
    // By their bits, not ==: -0 prints as "-0" and 0 as "0", and == finds no NaN equal to itself.
    return std::memcmp(&a.result, &b.result, sizeof a.result) == 0 &&
           std::memcmp(&a.y_result, &b.y_result, sizeof a.y_result) == 0 && a.image_flags == b.image_flags &&
           a.text == b.text;
}

std::optional<ViewLine> view_line(const host::GaugeHost& gauge, std::size_t i, const host::ElementView& v,
                                  const std::string& gauge_name, const std::string& prefix) {
    // at() throws for an index past the gauge's elements, so callers keep `i` in range.
    const host::ElementInfo& e = gauge.elements().at(i);
    if (e.kind == host::ElementKind::kStaticImage && !v.hidden()) return std::nullopt;
    // Built by appending, not through a stream: `run` prints a line per element per frame.
    const std::string where =
        std::string(host::kind_name(e.kind)) + " (" + std::to_string(e.x) + "," + std::to_string(e.y) + ")";
    const std::string index = std::to_string(i);
    ViewLine line;
    line.head = prefix + "#" + index;
    if (index.size() < 3) line.head.append(3 - index.size(), ' ');
    line.head += where;
    switch (e.kind) {
        case host::ElementKind::kString:
            line.value = log_quoted(v.text) + " -> " + log_number(v.result);
            break;
        case host::ElementKind::kIcon:
            line.value = "image " + log_number(v.result) + " of " + std::to_string(e.image_count);
            break;
        case host::ElementKind::kSlider:
            line.value = "x " + log_number(v.result) + " y " + log_number(v.y_result);
            break;
        default:
            break;
    }
    // A hidden element keeps its value in front, as in "image 1 of 2 hidden"; a kind without a
    // value says just "hidden".
    if (v.hidden()) line.value += line.value.empty() ? "hidden" : " hidden";
    // Single spaces here, where the head pads after the index: log_element builds its name the
    // same way, so the two can be compared as strings.
    line.name = (gauge_name.empty() ? "" : gauge_name + " ") + "#" + index + " " + where;
    return line;
}

std::vector<ViewLine> view_lines(const host::GaugeHost& gauge, const std::vector<host::ElementView>& views,
                                 const std::string& gauge_name, const std::string& prefix) {
    std::vector<ViewLine> lines;
    // Stops at the shorter of the two lists, so view_line's at() stays in range and a gauge
    // without views gives no lines.
    for (std::size_t i = 0; i < views.size() && i < gauge.elements().size(); ++i)
        if (std::optional<ViewLine> line = view_line(gauge, i, views[i], gauge_name, prefix))
            lines.push_back(std::move(*line));
    return lines;
}

void print_views(std::ostream& out, const host::GaugeHost& gauge, const std::vector<host::ElementView>& views,
                 const std::string& prefix) {
    for (const ViewLine& line : view_lines(gauge, views, "", prefix)) out << line.text() << "\n";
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
    // Has to return here: the lines below read p.at, which is empty for a point outside the gauge.
    // A lone gauge has no name, and its p.at is not looked at.
    if (several && !p.at) {
        out << "outside " << p.gauge << "\n";
        return;
    }
    if (p.area < 0) out << (p.verb == "hold" ? "no repeating mouse area" : "no mouse area");
    else out << "area " << p.area;
    if (several) out << " at " << p.at->x << "," << p.at->y;
    out << "\n";
}

void print_release(std::ostream& out, const std::string& gauge) {
    out << "release" << (gauge.empty() ? "" : " " + gauge) << "\n";
}

void print_events(std::ostream& out, const std::vector<host::KeyEvent>& keys,
                  const std::vector<host::SoundRequest>& sounds, const std::string& prefix) {
    // Key events come before sounds, each list in its own order; how the two interleaved is not
    // shown.
    for (const auto& k : keys)
        out << prefix << "key event " << k.id << " (" << host::hex(k.id, {.upper = true}) << ") value " << k.value
            << "\n";
    for (const auto& s : sounds)
        out << prefix << "sound " << log_quoted(s.sound) << " flags " << host::hex(s.flags) << "\n";
}

namespace {

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<std::string> log_block(const std::string& line) {
    auto open = line.find(" (");
    // back() needs a line that is not empty, which the " (" just found ensures.
    if (open == std::string::npos || line.back() != ')') return std::nullopt;
    std::string head = line.substr(0, open);
    // In "frame 3 (tick 120)" the head is "frame 3" and "3" must be all digits. An indented
    // element line fails both tests, as its head begins with blanks.
    if (head.compare(0, 6, "frame ") == 0 && all_digits(head.substr(6))) return head;
    if (head == "draw" || (head.compare(0, 5, "draw ") == 0 && head.find(' ', 5) == std::string::npos)) return head;
    return std::nullopt;
}

// Parsed by hand, not with std::regex: a saved file may hold lines of any length.
std::optional<LogElement> log_element(const std::string& line) {
    // A line of blanks only gives npos, which substr would throw on; min turns it into the line's
    // end and so an empty text.
    std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    std::string text = line.substr(indent);
    auto hash = text.find('#');
    auto digits_end = hash == std::string::npos ? hash : text.find(' ', hash);
    auto close = digits_end == std::string::npos ? digits_end : text.find(')', digits_end);
    // A search that failed hands npos on to the next, so checking `close` covers all three and
    // guards the substr below. The '#' must come first or right after the first blank, so a gauge
    // name holds no blanks.
    bool element = close != std::string::npos && (hash == 0 || text.find(' ') == hash - 1) &&
                   all_digits(text.substr(hash + 1, digits_end - hash - 1));
    if (!element) return std::nullopt;
    std::string where = text.substr(0, digits_end);
    // Finds something each time, because a ')' is known to follow digits_end.
    std::size_t kind_at = text.find_first_not_of(' ', digits_end);
    std::string kind = text.substr(kind_at);
    auto cut = kind.find(')');
    std::string value = kind.substr(cut + 1);
    std::size_t value_skip = std::min(value.find_first_not_of(' '), value.size());
    // For "  gauge01 #4  icon (362,143) image 1 of 2" the indent is 2, kind_at 12 and cut 13, so
    // value_at is 28, just past the ')'. The blank before the value is left out of both parts.
    return LogElement{where + " " + kind.substr(0, cut + 1), hash == 0 ? "" : text.substr(0, hash - 1),
                      value.substr(value_skip), indent + kind_at + cut + 1};
}

}  // namespace gaugehost
