// render and run with --panel: a panel.cfg window instead of one module.
#pragma once

#include <ostream>
#include <vector>

#include "host/tools/module_commands.h"

namespace gaugehost {

// Reads o.panel, loads its window and plays `steps`; with o.command render, writes the
// window to o.output. Warnings (the panel.cfg's own first) go to `err` at the end.
int run_panel(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err);

// run with several modules: gauges gauge00, gauge01, ... in the order given, each addressed in
// its own pixels.
int run_modules(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err);

}  // namespace gaugehost
