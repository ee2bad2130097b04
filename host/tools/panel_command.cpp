#include "host/tools/panel_command.h"

#include <sstream>

#include "host/bounded_file.h"
#include "host/limits.h"
#include "host/panel/gauge_folder.h"
#include "host/panel/panel_cfg.h"
#include "host/panel/panel_window.h"
#include "host/tools/panel_session.h"
#include "host/tools/session.h"

namespace gaugehost {

int run_panel(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err) {
    std::vector<uint8_t> bytes = host::read_bounded_file(o.panel, host::limits::kPanelCfgBytes, "panel.cfg");
    host::panel::PanelConfig config = host::panel::parse_panel_cfg(std::string(bytes.begin(), bytes.end()), o.panel);
    const host::panel::Window& chosen = host::panel::choose_window(config, o.window, o.panel);
    // Warnings wait for the end: a run that fails says one line, its error.
    std::ostringstream warnings;
    for (const std::string& w : config.warnings) warnings << w << "\n";

    std::string gauges = o.gauges_dir.empty() ? host::panel::default_gauges_dir(o.panel) : o.gauges_dir;
    host::panel::PanelWindow window(chosen, o.panel, gauges);
    host::render::TextRenderer text;
    bool run = o.command == Options::Command::run;
    PanelSession session(window, text, run ? &out : nullptr, warnings);
    session.install();
    apply_steps(session, steps);
    if (o.command == Options::Command::render) session.render(o.output);
    err << warnings.str();
    return 0;
}

int run_modules(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err) {
    host::panel::PanelWindow window = host::panel::PanelWindow::of_modules(o.modules, o.bitmap_dir);
    host::render::TextRenderer text;
    std::ostringstream warnings;
    PanelSession session(window, text, &out, warnings);
    session.install();
    apply_steps(session, steps);
    err << warnings.str();
    return 0;
}

}  // namespace gaugehost
