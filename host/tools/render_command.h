// `gaugehost render`: steps, then one frame as a PNG, of a module or a panel.cfg window.
#pragma once

#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/module_options.h"
#include "host/cli/panel_options.h"
#include "host/cli/step_options.h"
#include "host/tools/picture_check.h"

namespace gaugehost {

struct RenderOptions {
    host::cli::ModuleOptions module;
    host::cli::PanelOptions panel;
    host::cli::StepOptions steps;
    std::string output;  // -o OUT.png; with --window all OUT-NN.png
    PictureCheck check;  // --expect SAVED.png [--diff DIFF.png]
    std::vector<std::string> report;  // --report FORMAT FILE, in pairs
};

int render(const RenderOptions& o, std::ostream& out, std::ostream& err);

extern const host::cli::CommandOf<RenderOptions> kRenderCommand;
host::cli::Command render_command();

}  // namespace gaugehost
