#include "host/tools/panel_command.h"

#include <sstream>

#include "host/panel/panel_window.h"
#include "host/tools/window_session.h"
#include "host/tools/session.h"

namespace gaugehost {

int run_panel(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err) {
    host::panel::OpenedWindow opened = host::panel::open_window(o.panel, o.window, o.gauges_dir);
    host::panel::PanelWindow& window = opened.window;
    // Warnings wait for the end: a run that fails says one line, its error.
    std::ostringstream warnings;
    for (const std::string& w : opened.warnings) warnings << w << "\n";
    host::render::TextRenderer text;
    bool run = o.command == Options::Command::run;
    WindowSession session(window, text, run ? &out : nullptr, warnings);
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
    WindowSession session(window, text, &out, warnings);
    session.install();
    apply_steps(session, steps);
    err << warnings.str();
    return 0;
}

}  // namespace gaugehost
