// How `gaugehost run` prints what a gauge did: element lines after a frame, key events and
// sounds as they happen. One gauge's run and a panel's share it; `run --expect` reads it back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/gauge_host.h"

namespace gaugehost {

// "%.6g": how the log writes a number.
std::string log_number(double v);

// `text` in double quotes, `"` and `\` escaped, other bytes outside printable ASCII as \xNN.
std::string log_quoted(const std::string& text);

// One line per element worth showing (every element but a visible static image), each
// starting with `prefix`: "  #1  string (110,63) \"118.50\" -> 13".
void print_views(std::ostream& out, const host::GaugeHost& gauge, const std::vector<host::ElementView>& views,
                 const std::string& prefix);

// "key event ..." and "sound ..." lines, each starting with `prefix`.
void print_events(std::ostream& out, const std::vector<host::KeyEvent>& keys,
                  const std::vector<host::SoundRequest>& sounds, const std::string& prefix);

}  // namespace gaugehost
