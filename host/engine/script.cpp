#include "host/engine/script.h"

#include <sstream>

#include "host/limits.h"
#include "host/base/printable.h"

namespace gaugehost {
namespace {

std::vector<std::string> words_of(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

void expect_arguments(const std::vector<std::string>& w, std::size_t n, const std::string& form) {
    if (w.size() != n + 1) throw InputError("'" + w[0] + "' takes " + form);
}

}  // namespace

bool parse_script_line(const std::string& line, int line_number, Step& step) {
    std::vector<std::string> w = words_of(line);
    if (w.empty()) return false;
    step = Step{};
    step.line = line_number;
    const std::string& verb = w[0];
    if (verb == "set") {
        expect_arguments(w, 2, "TOKEN VALUE");
        step.kind = Step::Kind::set;
        step.token = parse_token(w[1], "token");
        step.value = parse_number(w[2], "value");
    } else if (verb == "bcd") {
        expect_arguments(w, 2, "TOKEN HEX");
        step.kind = Step::Kind::bcd;
        step.token = parse_token(w[1], "token");
        step.word = parse_hex_word(w[2], "BCD word");
    } else if (verb == "frame") {
        if (w.size() > 2) throw InputError("'frame' takes at most one count");
        step.kind = Step::Kind::frame;
        step.count = w.size() == 2 ? parse_count(w[1], "frame count") : 1;
    } else if (verb == "click" || verb == "hold" || verb == "press") {
        // A hold lasts as many frames as it says (hold 20 20 for 18), repeating as a held button
        // does; without them it is one call.
        bool lasts = verb == "hold" && w.size() >= 5 && w[w.size() - 2] == "for";
        if (lasts) {
            step.hold_frames = parse_count(w.back(), "hold frames");
            w.resize(w.size() - 2);
        }
        // Among several gauges the gauge line comes first: click gauge01 370 340.
        if (w.size() == 4) {
            step.gauge = parse_gauge_line_name(w[1], "gauge");
            w.erase(w.begin() + 1);
        }
        expect_arguments(w, 2, verb == "hold" ? "X Y [for FRAMES] (among several gauges: GAUGE X Y [for FRAMES])"
                                              : "X Y (among several gauges: GAUGE X Y)");
        step.kind = verb == "click" ? Step::Kind::click : verb == "hold" ? Step::Kind::hold : Step::Kind::press;
        step.x = parse_coordinate(w[1], "x");
        step.y = parse_coordinate(w[2], "y");
    } else if (verb == "release" || verb == "draw") {
        if (w.size() > 2) throw InputError("'" + verb + "' takes nothing (among several gauges: GAUGE)");
        step.kind = verb == "release" ? Step::Kind::release : Step::Kind::draw;
        if (w.size() == 2) step.gauge = parse_gauge_line_name(w[1], "gauge");
    } else if (verb == "tick") {
        expect_arguments(w, 1, "one tick count");
        step.kind = Step::Kind::tick;
        step.value = parse_number(w[1], "tick");
    } else if (verb == "advance") {
        expect_arguments(w, 1, "one number of ticks");
        step.kind = Step::Kind::advance;
        step.value = parse_number(w[1], "ticks");
    } else if (verb == "render") {
        expect_arguments(w, 1, "one output file");
        step.kind = Step::Kind::render;
        step.path = w[1];
    } else {
        throw InputError("unknown step '" + host::printable(verb) +
                         "' (set, bcd, frame, draw, click, hold, press, release, tick, advance, render)");
    }
    return true;
}

std::vector<Step> parse_script(std::istream& in, const std::string& name) {
    std::vector<Step> steps;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Step step;
        try {
            if (parse_script_line(line, number, step)) {
                step.source = host::printable(name, host::limits::kErrorLineBytes / 4);
                steps.push_back(step);
            }
        } catch (const InputError& e) {
            throw InputError(host::printable(name, host::limits::kErrorLineBytes / 4) + ":" +
                             std::to_string(number) + ": " + e.what());
        }
    }
    return steps;
}

}  // namespace gaugehost
