/*
 * Each builder turns one event of a run into a LogLine that carries both the printed text and the
 * parts a comparison needs. Frame, draw and pointer lines get their text from the same print
 * functions that write the log, by way of a string stream, while element lines copy the fields of
 * a ViewLine.
 */
#include "host/tools/log_lines.h"

#include <sstream>

namespace gaugehost {

LogLine frame_log_line(int frame, double tick) {
    std::ostringstream text;
    print_frame_line(text, frame, tick);
    std::string t = text.str();
    // The printed line ends in a newline, which LogLine::text must not hold because the sink adds
    // its own.
    t.pop_back();
    return {.kind = LogLine::Kind::frame, .text = t, .subject = "tick", .value = log_number(tick)};
}

LogLine draw_log_line(std::size_t gauge, const std::string& name, double tick) {
    std::ostringstream text;
    print_draw_line(text, name, tick);
    std::string t = text.str();
    t.pop_back();
    return {.kind = LogLine::Kind::draw, .text = t, .gauge = gauge, .subject = "tick", .value = log_number(tick)};
}

LogLine element_log_line(std::size_t gauge, const ViewLine& view) {
    return {.kind = LogLine::Kind::element,
            .text = view.text(),
            .gauge = gauge,
            .head = view.head,
            .subject = view.name,
            .value = view.value};
}

LogLine pointer_log_line(const PointerLine& pointer) {
    std::ostringstream text;
    print_pointer(text, pointer);
    std::string t = text.str();
    t.pop_back();
    // "click gauge01:5,5: outside gauge01": the step, then what it reached.
    std::string step = pointer.verb + " " + (pointer.gauge.empty() ? "" : pointer.gauge + ":") +
                       std::to_string(pointer.x) + "," + std::to_string(pointer.y);
    // The value starts after the step and the ": " behind it. "click gauge01:5,5" is 17
    // characters, so the value begins at index 19: "outside gauge01". This needs `step` to be
    // spelled just as print_pointer spells it.
    return {.kind = LogLine::Kind::other, .text = t, .subject = step, .value = t.substr(step.size() + 2)};
}

LogLine other_log_line(std::string text) { return {.kind = LogLine::Kind::other, .text = std::move(text)}; }

}  // namespace gaugehost
