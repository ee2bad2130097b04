/*
 * Turns the text of a script into steps without running them. Each line is split into words, the
 * first word picks the kind of step, and the number of words is checked before they are read into
 * the fields that kind uses. What is wrong with a line is thrown as InputError, to which the
 * script reader adds the script's name and the line's number. The first bad line ends the reading,
 * so a caller gets the steps of the whole script or none.
 */
#include "host/engine/script.h"

#include <sstream>

#include "host/base/printable.h"
#include "host/engine/sim_names.h"
#include "host/limits.h"

namespace gaugehost {
namespace {

// Words split at blanks; "a quoted word" may hold blanks and '#', with \" and \\ inside it.
// A '#' outside quotes starts a comment.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
    while (i < line.size()) {
        if (blank(line[i])) {
            ++i;
            continue;
        }
        // The word loop stops at '#' as well, so "frame 5#note" gives "frame" and "5" and the rest
        // is dropped here.
        if (line[i] == '#') break;
        std::string word;
        while (i < line.size() && !blank(line[i]) && line[i] != '#') {
            // Quotes may start anywhere in a word and join what touches them: a"b c"d is the one
            // word "ab cd". Outside quotes a backslash is an ordinary character.
            if (line[i] != '"') {
                word += line[i++];
                continue;
            }
            // Kept for the message, since an unclosed quote is noticed only at the line's end, far
            // from where it began.
            std::size_t open = i++;
            for (;; ++i) {
                if (i >= line.size())
                    throw InputError("unclosed quote (the one at column " + std::to_string(open + 1) + ")");
                if (line[i] == '"') break;
                // Skips the backslash only before a quote or another backslash. Elsewhere it
                // stays, so "\x09" remains four characters, the form log_quoted writes.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
                word += line[i];
            }
            ++i;
        }
        // Pushed even when empty, so "" counts as an argument; an expect step can ask for an empty
        // value that way.
        words.push_back(word);
    }
    return words;
}

void expect_arguments(const std::vector<std::string>& w, std::size_t n, const std::string& form) {
    // w[0] is the verb, so n arguments make n + 1 words. Callers index `w` only after this check.
    if (w.size() != n + 1) throw InputError("'" + w[0] + "' takes " + form);
}

// Used only in the message for an unknown step; a new branch in parse_script_line needs its verb
// added here too.
const char* const kVerbs =
    "set, bcd, frame, draw, click, hold, press, release, tick, advance, render, expect, ramp, hold-value";

// expect GAUGE ELEMENT VALUE | expect key EVENT | expect no-key | expect var VAR VALUE | expect bcd VAR HEX
void parse_expect(const std::vector<std::string>& w, Step& step) {
    step.kind = Step::Kind::expect;
    // A bare "expect" gives an empty word, which falls to the last branch and gets the message
    // listing every form.
    const std::string what = w.size() > 1 ? w[1] : "";
    // The four keywords are tried before a gauge's name, so a first word "key" or "var" is not
    // read as a gauge.
    if (what == "key") {
        expect_arguments(w, 2, "key EVENT (a key event's number or name)");
        step.check = Step::Check::key;
        step.token = host::engine::parse_key_event(w[2], "key event");
    } else if (what == "no-key") {
        expect_arguments(w, 1, "no-key and nothing else");
        step.check = Step::Check::no_key;
    } else if (what == "var") {
        expect_arguments(w, 3, "var VAR VALUE");
        step.check = Step::Check::var;
        step.token = host::engine::parse_variable(w[2], "variable");
        step.value = parse_number(w[3], "value");
    } else if (what == "bcd") {
        expect_arguments(w, 3, "bcd VAR HEX");
        step.check = Step::Check::bcd;
        step.token = host::engine::parse_variable(w[2], "variable");
        step.word = parse_hex_word(w[3], "BCD word");
    } else {
        expect_arguments(w, 3, "GAUGE ELEMENT VALUE, key EVENT, no-key, var VAR VALUE or bcd VAR HEX");
        step.check = Step::Check::element;
        step.target = w[1];
        step.element = w[2];
        step.expected = w[3];
        // Quotes can produce empty words, which name nothing. An empty expected value is let
        // through.
        if (step.target.empty() || step.element.empty()) throw InputError("'expect' names a gauge and an element");
    }
}

}  // namespace

bool parse_script_line(const std::string& line, int line_number, Step& step) {
    std::vector<std::string> w = words_of(line);
    // A blank line or a lone comment leaves the caller's step untouched.
    if (w.empty()) return false;
    // Clears what an earlier line may have left in the caller's step, as each branch sets only the
    // fields of its own kind.
    step = Step{};
    step.line = line_number;
    // A reference into `w`: the pointer branch below shortens the vector and erases from the
    // second word on, which leaves the first in place and the reference valid.
    const std::string& verb = w[0];
    if (verb == "set") {
        expect_arguments(w, 2, "TOKEN VALUE");
        step.kind = Step::Kind::set;
        step.token = host::engine::parse_variable(w[1], "token");
        step.value = parse_number(w[2], "value");
    } else if (verb == "bcd") {
        expect_arguments(w, 2, "TOKEN HEX");
        step.kind = Step::Kind::bcd;
        step.token = host::engine::parse_variable(w[1], "token");
        step.word = parse_hex_word(w[2], "BCD word");
    } else if (verb == "frame") {
        if (w.size() > 2) throw InputError("'frame' takes at most one count");
        step.kind = Step::Kind::frame;
        step.count = w.size() == 2 ? parse_count(w[1], "frame count") : 1;
    } else if (verb == "click" || verb == "hold" || verb == "press") {
        // A hold lasts as many frames as it says (hold 20 20 for 18), repeating as a held button
        // does; without them it is one call.
        bool lasts = verb == "hold" && w.size() >= 5 && w[w.size() - 2] == "for";
        // The tail goes first, so that the word count then tells whether a gauge was named. "hold
        // gauge01 20 20 for 18" has six words, four after this cut and three once the gauge is
        // taken out, the same as "hold 20 20".
        if (lasts) {
            // Has to be read before resize drops the last word.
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
        // Without a name step.gauge stays empty. How many gauges there are is not known here;
        // PanelEngine::check refuses a step that does not fit them.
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
    } else if (verb == "expect") {
        parse_expect(w, step);
    } else if (verb == "ramp") {
        expect_arguments(w, 4, "VAR FROM TO TICKS");
        step.kind = Step::Kind::ramp;
        step.token = host::engine::parse_variable(w[1], "variable");
        // `value` holds where the ramp starts and `count` how many ticks it takes; hold-value uses
        // the same two fields for its value and length.
        step.value = parse_number(w[2], "from");
        step.to = parse_number(w[3], "to");
        step.count = parse_ticks(w[4], "ticks");
    } else if (verb == "hold-value") {
        expect_arguments(w, 3, "VAR VALUE TICKS");
        step.kind = Step::Kind::hold_value;
        step.token = host::engine::parse_variable(w[1], "variable");
        step.value = parse_number(w[2], "value");
        step.count = parse_ticks(w[3], "ticks");
    } else {
        throw InputError("unknown step '" + host::printable(verb) + "' (" + kVerbs + ")");
    }
    return true;
}

std::vector<Step> parse_script(std::istream& in, const std::string& name) {
    std::vector<Step> steps;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts blank and comment lines too, so the number in a message matches the line in the
        // script.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Step step;
        try {
            if (parse_script_line(line, number, step)) {
                // Kept in the step so that an error found when it is applied can still name the
                // script. The name gets a quarter of the error line's limit, leaving room for the
                // message.
                step.source = host::printable(name, host::limits::kErrorLineBytes / 4);
                steps.push_back(step);
            }
        } catch (const InputError& e) {
            // The second line of a script "a.txt" reading "frame 1 2" gives "a.txt:2: 'frame'
            // takes at most one count".
            throw InputError(host::printable(name, host::limits::kErrorLineBytes / 4) + ":" +
                             std::to_string(number) + ": " + e.what());
        }
    }
    return steps;
}

}  // namespace gaugehost
