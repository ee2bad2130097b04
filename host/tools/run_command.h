// `gaugehost run`: a script through one module, several, or a panel.cfg window, printed frame
// by frame, cut to what changed (--changes) or compared with a saved output (--expect).
#pragma once

#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/module_options.h"
#include "host/cli/panel_options.h"

namespace gaugehost {

struct RunOptions {
    host::cli::ModuleList modules;  // FILE...; none with --panel
    std::string script;             // SCRIPT, the last positional
    host::cli::PanelOptions panel;
    std::string expect;    // --expect SAVED: a saved output to compare with
    bool model = false;    // --model: the live panel's simulator model behind the gauges
    bool changes = false;  // --changes: element lines only where they changed
    std::string world;     // --world FILE|demo: a navigation world behind the radios (implies --model)
    std::string route;     // --route FILE: the route the aircraft flies (with --world)
    std::string track;     // --track FILE.csv: a variable track, or with --world a flight track
    std::vector<std::string> report;  // --report FORMAT FILE, in pairs
    bool audit = false;      // --audit: who did what each frame, instead of the element lines
    std::string audit_json;  // --audit-json FILE: the same as JSON
};

int run_script(const RunOptions& o, std::ostream& out, std::ostream& err);

extern const host::cli::CommandOf<RunOptions> kRunCommand;
host::cli::Command run_command();

}  // namespace gaugehost
