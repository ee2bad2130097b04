// `gaugehost serve [--port N] [--bind ADDR --allow-remote] ([--bitmaps DIR] FILES... |
// --panel PANEL.CFG [--window N] [--gauges DIR])` for the shared command line: the live panel
// of panel_server.h until SIGINT or SIGTERM.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/panel/panel_window.h"
#include "host/serve/panel_server.h"

namespace host::serve {

cli::Command serve_command();

// A panel.cfg window as `serve --panel` serves it: loaded as `render --panel` loads it, each
// gauge with its line and placement, the placeholders drawn into the background. Throws as
// panel::open_window does.
struct ServedPanel {
    std::vector<LoadedGauge> gauges;
    ServedWindow window;
    std::vector<std::string> warnings;  // one line each
    int number = 0;          // [WindowNN]
    std::string gauges_dir;  // where its modules came from
};
ServedPanel load_panel(const std::string& panel_cfg, std::optional<int> window, const std::string& gauges_dir,
                       const panel::DrawOptions& options = {});

// `serve --watch --panel`: each gauge of the window loaded again from the module file it was
// loaded from, as the window loaded it: its line, its place, a native build's bitmaps in the
// NAME folder beside it.
std::vector<WatchedModule> watch_window_modules(const std::vector<LoadedGauge>& gauges);

}  // namespace host::serve
