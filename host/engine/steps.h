// What gaugehost does to a gauge between install and its picture: one step at a time, from
// the command line of `render` or a script of `run`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/input_error.h"

namespace gaugehost {

using host::InputError;

struct Step {
    enum class Kind { set, bcd, frame, draw, click, hold, press, release, tick, advance, render, expect, ramp,
                      hold_value };
    // What an expect step checks: an element, the key events of the last step, a variable.
    enum class Check { element, key, no_key, var, bcd };
    Kind kind = Kind::frame;
    uint32_t token = 0;  // set, bcd, ramp, hold_value, expect var/bcd; expect key: the event id
    double value = 0;    // set: the value; tick: the tick count; advance: ticks to add; ramp: from;
                         // hold_value, expect var: the value
    double to = 0;       // ramp
    uint32_t word = 0;   // bcd, expect bcd
    int count = 1;       // frame; ramp, hold_value: ticks
    Check check = Check::element;
    std::string target;    // expect: the gauge as written (a gauge line, or a lone module's gauge name)
    std::string element;   // expect: the element as written (a variable's name, or its index)
    std::string expected;  // expect: the value as written
    int32_t x = 0, y = 0;  // click, hold, press
    int hold_frames = 0;   // hold: the frames it lasts, its button repeating as a press's does; 0: one call
    std::string gauge;     // pointer and draw steps among several gauges: the gauge line ("gauge01");
                           // pointer steps then take window pixels
    std::string path;    // render
    int line = 0;        // script line number; 0 on the command line
    std::string source;  // the script as messages name it; empty on the command line
};

// Strict readers of one argument; each throws InputError naming `what`.
uint32_t parse_token(const std::string& text, const std::string& what);
double parse_number(const std::string& text, const std::string& what);
uint32_t parse_hex_word(const std::string& text, const std::string& what);
int parse_count(const std::string& text, const std::string& what);
// Ticks of a ramp or hold-value, 1 to limits::kDrivenTicks.
int parse_ticks(const std::string& text, const std::string& what);
int32_t parse_coordinate(const std::string& text, const std::string& what);
// A panel.cfg gauge key as written ("gauge01", any case), lower-cased.
std::string parse_gauge_line_name(const std::string& text, const std::string& what);

// "click", "hold" or "press": how the output names a pointer step.
std::string verb_of(const Step& step);

// Where a click or hold goes: "370,340", "gauge01:370,340".
std::string at(const Step& step);

// "s.txt:3: " for a script's step, "" for the command line's.
std::string location(const Step& step);

// Where a step came from and what it is, for messages: "s.txt:3: click 370,340" from a
// script, "click 370,340" from the command line.
std::string describe(const Step& step);
// The same for a warning: "s.txt:3: warning: click 370,340", "warning: click 370,340".
std::string describe_warning(const Step& step);

}  // namespace gaugehost
