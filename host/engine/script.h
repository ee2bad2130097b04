// Scripts of `gaugehost run`: one step a line, `#` starts a comment.
//
//   set TOKEN VALUE     host variable TOKEN := VALUE (64-bit float); TOKEN, VAR and EVENT may be
//                       numbers or the names of frame/sim_ids.h
//   ramp VAR FROM TO T  VAR := FROM, then before each of the next T frames one step on to TO
//   hold-value VAR V T  VAR := V for the next T frames, then back to what it was
//   expect GAUGE ELEMENT VALUE | key EVENT | no-key | var VAR VALUE | bcd VAR HEX
//                       checks (expectation.h); a failure is told and the run goes on
//   bcd TOKEN HEX       host variable TOKEN := BCD word HEX (low 32 bits)
//   frame [N]           N frames (default 1), each printed
//   draw                the gauge drawn again without an update, printed like a frame: the
//                       live panel shows a click at once this way, between its ticks
//   click X Y           left click at (X, Y)
//   hold X Y [for N]    button held at (X, Y): repeats only where the area asks for it; with
//                       `for N` it stays down N frames, repeating as a press's does, then comes up
//   press X Y           a click at (X, Y), then the button stays down: after each frame it
//                       repeats where the area asks for it, as the live panel's held button does
//   release             the pressed button comes up
//   tick T              tick counter (token 1) := T
//   advance N           tick counter += N, then one frame
//   render OUT.png      one frame, printed and written as a picture
//
// A word in double quotes may hold blanks and '#' (\" and \\ inside it).
//
// Among several gauges (run --panel, or several modules) pointer and draw steps name their
// gauge line first: click gauge01 400 120, release gauge01, draw gauge01. On a panel the point
// is in window pixels.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "host/engine/steps.h"

namespace gaugehost {

// Throws InputError "NAME:LINE: what is wrong" at the first bad line.
std::vector<Step> parse_script(std::istream& in, const std::string& name);

// One line; an empty or comment line gives no step (returns false).
bool parse_script_line(const std::string& line, int line_number, Step& step);

}  // namespace gaugehost
