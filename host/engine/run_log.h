// How `gaugehost run` prints what a gauge did: element lines after a frame, key events and
// sounds as they happen. One gauge's run and a panel's share it; `run --expect` reads a saved
// log back.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/panel/placement.h"

namespace gaugehost {

// "%.6g": how the log writes a number.
std::string log_number(double v);

// `text` in double quotes, `"` and `\` escaped, other bytes outside printable ASCII as \xNN.
std::string log_quoted(const std::string& text);

// One element line of print_views, in its parts: `head` as printed up to the element's
// position ("  gauge01 #1  string (110,63)"), `name` the element in words ("gauge01 #1 string
// (110,63)"), `value` what it says ("\"118.50\" -> 13", "image 1 of 2", "hidden").
struct ViewLine {
    std::string head;
    std::string name;
    std::string value;
    std::string text() const { return value.empty() ? head : head + " " + value; }
};

// Whether two views of an element print the same line: equal to the bit.
bool prints_alike(const host::ElementView& a, const host::ElementView& b);

// Element `i`'s line, nullopt for one not worth showing (a visible static image).
std::optional<ViewLine> view_line(const host::GaugeHost& gauge, std::size_t i, const host::ElementView& view,
                                  const std::string& gauge_name, const std::string& prefix);

// Every element worth showing (all but a visible static image); `gauge_name` names the gauge
// ("" alone), `prefix` begins each head ("  " alone, "  gauge01 " among several).
std::vector<ViewLine> view_lines(const host::GaugeHost& gauge, const std::vector<host::ElementView>& views,
                                 const std::string& gauge_name, const std::string& prefix);

// One line per element worth showing (every element but a visible static image), each
// starting with `prefix` ("  " alone, "  gauge01 " among several): "  #1  string (110,63) \"118.50\" -> 13".
void print_views(std::ostream& out, const host::GaugeHost& gauge, const std::vector<host::ElementView>& views,
                 const std::string& prefix);

// "frame 3 (tick 120)": a frame begins; its element lines follow.
void print_frame_line(std::ostream& out, int frame, double tick);

// "draw (tick 120)", "draw gauge01 (tick 120)": one gauge drawn again; its element lines follow.
void print_draw_line(std::ostream& out, const std::string& gauge, double tick);

// What a click, press or hold reached: "click 370,340: area 5", "hold 370,340: no repeating
// mouse area"; among several gauges "press gauge01:400,120: area 5 at 370,340" (the point in
// the gauge's own pixels) or "click gauge01:900,10: outside gauge01".
struct PointerLine {
    std::string verb;   // "click", "press" or "hold"
    std::string gauge;  // the gauge line, empty for a lone gauge
    int32_t x = 0, y = 0;  // as the step gave them
    std::optional<host::panel::Point> at;  // among several gauges: the gauge pixel, nullopt outside
    int area = -1;      // the mouse area reached, -1 for none
};
void print_pointer(std::ostream& out, const PointerLine& line);

// "release", or "release gauge01".
void print_release(std::ostream& out, const std::string& gauge);

// "key event ..." and "sound ..." lines, each starting with `prefix`.
void print_events(std::ostream& out, const std::vector<host::KeyEvent>& keys,
                  const std::vector<host::SoundRequest>& sounds, const std::string& prefix);

// Reading a saved log back (run --expect).

// "frame 3 (tick 100)" -> "frame 3", "draw gauge01 (tick 100)" -> "draw gauge01": the line that
// begins a block of element lines; nullopt for another line.
std::optional<std::string> log_block(const std::string& line);

// An element line, "  gauge01 #4  icon (362,143) image 1 of 2": the element it is about
// ("gauge01 #4 icon (362,143)"), the gauge line ("gauge01", empty for a lone gauge), what it
// says ("image 1 of 2") and where in the line that begins.
struct LogElement {
    std::string name;
    std::string gauge;
    std::string value;
    std::size_t value_at = 0;  // line.substr(0, value_at) is the element as printed
};
std::optional<LogElement> log_element(const std::string& line);

}  // namespace gaugehost
