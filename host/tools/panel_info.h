// `gaugehost info --panel`: every window and virtual cockpit of a panel.cfg, as the preview
// would draw them, with each window's problems.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace gaugehost {

// Loads each window in turn (its modules from `gauges_dir`, empty: beside the panel folder;
// paths climbing within `root`, the simulator's folder, when given)
// to say which lines draw a gauge and which a placeholder. Throws HostError when the file
// cannot be read. Returns how many windows `render --panel` would refuse (with `strict`, every
// window with a problem).
std::size_t print_panel_info(const std::string& panel_cfg, const std::string& gauges_dir, const std::string& root,
                             bool strict, std::ostream& out);

}  // namespace gaugehost
