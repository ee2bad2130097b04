// `gaugehost info`: what a module file holds, its checks, or a panel.cfg's windows.
#pragma once

#include "host/cli/command_line.h"
#include "host/cli/module_options.h"
#include "host/cli/panel_options.h"

namespace gaugehost {

struct InfoOptions {
    host::cli::ModuleOptions module;
    host::cli::PanelOptions panel;  // only --panel and --gauges
    bool check = false;             // --check: only the module checks, a line for each failure
};

int run_info(const InfoOptions& o, std::ostream& out, std::ostream& err);

extern const host::cli::CommandOf<InfoOptions> kInfoCommand;
host::cli::Command info_command();

}  // namespace gaugehost
