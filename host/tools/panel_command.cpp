/*
 * Plays the steps on a whole window of gauges, either one or more windows of a panel.cfg or a
 * window made up from several modules. Both functions follow the same order: open the window,
 * install its gauges, apply the steps, then write the warnings. Warnings are buffered until a
 * window has succeeded, so an exception on the way drops them and leaves only the error.
 */
#include "host/tools/panel_command.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "host/panel/panel_window.h"
#include "host/tools/session.h"
#include "host/tools/window_session.h"

namespace gaugehost {
namespace {

host::panel::DrawOptions draw_options(const Options& o) { return {o.resolution, o.night, o.strict}; }

// OUT.png -> OUT-07.png for [Window07].
std::string numbered_output(const std::string& output, int number) {
    // Numbers below 10 get a leading zero and larger ones stay as they are: "out/panel.png"
    // becomes "out/panel-07.png" for 7 and "out/panel-12.png" for 12. The folder and the extension
    // are kept.
    std::filesystem::path path(output);
    std::string digits = (number < 10 ? "0" : "") + std::to_string(number);
    return (path.parent_path() / (path.stem().string() + "-" + digits + path.extension().string())).string();
}

// One line for a drawn window: what the picture holds.
std::string drawn_line(const std::string& path, const host::panel::PanelWindow& w) {
    const host::panel::Window& window = w.window();
    return "wrote " + path + ": " + host::panel::section_name(window) + (window.title.empty() ? "" : " " + window.title) +
           ", " + std::to_string(w.width()) + "x" + std::to_string(w.height()) + ", " + w.background_source() + ", " +
           std::to_string(w.gauges().size()) + " gauge(s), " + std::to_string(w.placeholders().size()) +
           " placeholder(s)";
}

}  // namespace

int run_panel(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err) {
    host::panel::PanelFile file = host::panel::read_panel_file(o.panel, o.gauges_dir);
    std::vector<const host::panel::Window*> windows =
        host::panel::choose_windows(file.config, {o.window, o.all_windows});
    host::render::TextRenderer text;
    bool run = o.command == Options::Command::run;
    std::size_t refused = 0;
    for (const host::panel::Window* chosen : windows) {
        std::optional<host::panel::OpenedWindow> opened;
        try {
            opened.emplace(host::panel::open_window(file, *chosen, draw_options(o)));
        } catch (const host::panel::PanelRefused& r) {
            // The problem lines come out first in either case. A single window then rethrows,
            // which ends the command, while --window all adds the summary, counts the window and
            // goes on with the next.
            for (const std::string& line : r.lines()) err << line << "\n";
            if (!o.all_windows) {
                if (!r.others().empty()) err << r.others() << "\n";
                throw;
            }
            err << r.what() << "\n";
            ++refused;
            continue;
        }
        host::panel::PanelWindow& window = opened->window;
        // Warnings wait for the end: a run that fails says one line, its error.
        std::ostringstream warnings;
        for (const std::string& w : opened->warnings) warnings << w << "\n";
        if (!o.all_windows && !opened->others.empty()) warnings << opened->others << "\n";
        // Only run passes an output stream. Render passes null, and its one line on `out` is
        // written after the picture.
        WindowSession session(window, text, run ? &out : nullptr, warnings);
        session.install();
        apply_steps(session, steps);
        if (o.command == Options::Command::render) {
            std::string path = o.all_windows ? numbered_output(o.output, chosen->number) : o.output;
            session.render(path);
            out << drawn_line(path, window) << "\n";
        }
        err << warnings.str();
    }
    // Thrown after the loop, so the windows that could be drawn have been written even though the
    // command fails.
    if (refused > 0)
        throw host::InputError(file.config.name + ": " + std::to_string(refused) + " of " +
                               std::to_string(windows.size()) + " windows not drawn");
    return 0;
}

int run_modules(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err) {
    // No panel.cfg is read here, so the only warnings are those the session itself gives.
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
