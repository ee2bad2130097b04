// `gaugehost serve [--port N] [--bind ADDR --allow-remote] ([--bitmaps DIR] FILES... |
// --panel PANEL.CFG [--window N] [--gauges DIR])` for the shared command line: the live panel
// of panel_server.h until SIGINT or SIGTERM.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/panel_options.h"
#include "host/panel/panel_window.h"
#include "host/serve/panel_server.h"

namespace host::serve {

cli::Command serve_command();

// A panel.cfg window as `serve --panel` serves it: opened by cli::open_panel as `render
// --panel` opens it, each gauge with its line and placement, the placeholders drawn into the
// background. A refused window is printed on `err` and its PanelRefused goes on.
struct ServedPanel {
    std::vector<LoadedGauge> gauges;
    ServedWindow window;
    std::vector<std::string> warnings;  // one line each
};
ServedPanel load_panel(const cli::PanelOptions& options, std::ostream& err);
// The same for window `window` (the first when empty), printing nothing.
ServedPanel load_panel(const std::string& panel_cfg, std::optional<int> window, const std::string& gauges_dir,
                       const panel::DrawOptions& options = {});

}  // namespace host::serve
