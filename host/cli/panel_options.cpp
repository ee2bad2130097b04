/*
 * Carries --panel and its companion options from declaration to opened windows. A command declares
 * them before the parse, checks them against its other arguments afterwards, and then has the
 * windows opened one at a time and passed to its callback. A refused window is printed at once. It
 * ends the work when it was the only one asked for, but is merely counted under --window all,
 * where the count becomes the final error.
 */
#include "host/cli/panel_options.h"

#include "host/cli/usage_error.h"

namespace host::cli {

void declare_panel_options(CLI::App& app, PanelOptions& into, const std::string& verb, bool all) {
    app.add_option("--panel", into.panel, "a panel.cfg: " + verb + " one of its windows")->type_name("PANEL.CFG");
    // The callback below runs during the parse, after this function has returned, so it keeps its
    // own pointer to the options.
    PanelOptions* target = &into;
    app.add_option_function<std::string>(
           "--window",
           [target, all](const std::string& text) {
               // Where `all` is not offered, the word falls through to the number check and is
               // refused there.
               if (all && text == "all") {
                   target->all_windows = true;
                   return;
               }
               // These starting values make failures fall into the check below: if stoi throws, n
               // stays -1, which also catches an empty text. For "12x" stoi returns 12 but used is
               // 2 of 3 characters, so that is refused too.
               std::size_t used = 0;
               int n = -1;
               try {
                   n = std::stoi(text, &used);
               } catch (const std::exception&) {
               }
               if (used != text.size() || n < 0 || n > 99)
                   throw CLI::ValidationError("--window", "'" + text + "' is not a window number 0 to 99" +
                                                              (all ? " or all" : ""));
               target->window = n;
           },
           "with --panel: the [WindowNN] to " + verb + " (default: the first)" +
               (all ? "; all: every one, to OUT-NN.png" : ""))
        ->type_name(all ? "N|all" : "N");
    app.add_option("--gauges", into.gauges_dir,
                   "with --panel: the Module.gau files (default: `gauges` beside the panel folder)")
        ->type_name("DIR");
    // Forms the participle from the verb's last letter: "serve" gives "served", "draw" gives
    // "drawn". Another verb has to fit one of these two endings.
    app.add_flag("--strict", into.strict, "with --panel: every warning is an error, and the window is not " + verb +
                                              (verb.back() == 'e' ? "d" : "n"));
    // The check's description is emptied because CLI11 would append it to the type name, and the
    // help would show more than "--resolution 1024".
    app.add_option("--resolution", into.resolution, "with --panel: 1024 takes the file_1024= backgrounds")
        ->type_name("1024")
        ->check(CLI::IsMember({1024}).description(""));
    app.add_flag("--night", into.night, "with --panel: the file_1024_night= backgrounds");
    declare_root_option(app, into.root);
}

void declare_root_option(CLI::App& app, std::string& root) {
    app.add_option("--root", root,
                   "with --panel: the simulator's folder; the panel.cfg's paths may climb out of their folder "
                   "(..\\..\\Other Aircraft\\panel\\...) but not out of this one")
        ->type_name("DIR");
}

void check_panel_options(const PanelOptions& given, const BesidePanel& beside) {
    if (given.panel.empty()) {
        // `window` is an optional, so an explicit --window 0 counts as given.
        if (given.window || given.all_windows || !given.gauges_dir.empty() || given.strict || given.resolution != 0 ||
            given.night || !given.root.empty())
            throw UsageError("--window, --gauges, --root, --strict, --resolution and --night go with --panel");
        return;
    }
    if (beside.modules) throw UsageError(beside.modules_with_panel);
    // A panel's native modules find their bitmaps by their own name, so one folder cannot serve them all.
    if (beside.bitmaps)
        throw UsageError("--bitmaps does not go with --panel: a native module's bitmaps are in GAUGES/Module/");
}

// Reads the panel file once for all windows. An OpenedWindow lives for one round of the loop, so
// `each` must finish with it before returning.
void open_panel(const PanelOptions& options, std::ostream& err,
                const std::function<void(panel::OpenedWindow& opened, const panel::Window& window)>& each) {
    panel::PanelFile file = panel::read_panel_file(options.panel, options.gauges_dir, options.root);
    // These point to windows of the panel just read, so `file` has to stay alive and unchanged
    // through the loop.
    std::vector<const panel::Window*> windows =
        panel::choose_windows(file.config, {options.window, options.all_windows});
    std::size_t refused = 0;
    for (const panel::Window* chosen : windows) {
        // The optional lets the try cover the opening alone: an exception thrown by `each` passes
        // straight out and is not counted as a refused window.
        std::optional<panel::OpenedWindow> opened;
        try {
            opened.emplace(panel::open_window(file, *chosen, options.draw()));
        } catch (const panel::PanelRefused& r) {
            print_refused(r, options.all_windows, err);
            // A lone window's refusal goes on as it was thrown, after its lines are printed.
            if (!options.all_windows) throw;
            ++refused;
            continue;
        }
        each(*opened, *chosen);
    }
    // Reached with refusals only under --window all: one refused of three reads "NAME: 1 of 3
    // windows not drawn".
    if (refused > 0)
        throw InputError(file.config.name + ": " + std::to_string(refused) + " of " + std::to_string(windows.size()) +
                         " windows not drawn");
}

// With all windows the exception is swallowed by the caller, so its own line must be printed here.
// For a lone window it is thrown on and reported further up, and printing it here would show it
// twice.
void print_refused(const panel::PanelRefused& refused, bool all_windows, std::ostream& err) {
    for (const std::string& line : refused.lines()) err << line << "\n";
    if (all_windows)
        err << refused.what() << "\n";
    else if (!refused.others().empty())
        err << refused.others() << "\n";
}

}  // namespace host::cli
