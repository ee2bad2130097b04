// `gaugehost info`: what a module file holds, its checks, or a panel.cfg's windows.
#pragma once

#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/module_options.h"
#include "host/cli/panel_options.h"

namespace gaugehost {

struct InfoOptions {
    host::cli::ModuleOptions module;
    host::cli::PanelOptions panel;  // only --panel and --gauges
    bool check = false;             // --check: only the module checks, a line for each failure
    std::vector<std::string> more;  // --check: the modules after the first
    std::vector<std::string> only, skip;  // --check: the checks run, by name
    std::vector<std::string> report;      // --report FORMAT FILE, in pairs
};

int run_info(const InfoOptions& o, std::ostream& out, std::ostream& err);

extern const host::cli::CommandOf<InfoOptions> kInfoCommand;
host::cli::Command info_command();

}  // namespace gaugehost
