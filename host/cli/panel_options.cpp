/*
 * Registers the three panel options with CLI11 and, once the values are filled in, rejects
 * combinations that contradict each other. Declaring stores nothing itself: the parse writes
 * through the references in PanelOptions, and the check reads them afterwards.
 */
#include "host/cli/panel_options.h"

#include "host/cli/usage_error.h"

namespace host::cli {

void declare_panel_options(CLI::App& app, const PanelOptions& into, const std::string& verb) {
    app.add_option("--panel", into.panel, "a panel.cfg: " + verb + " one of its windows")->type_name("PANEL.CFG");
    app.add_option("--window", into.window, "with --panel: the [WindowNN] to " + verb + " (default: the first)")
        ->type_name("N");
    app.add_option("--gauges", into.gauges_dir,
                   "with --panel: the Module.gau files (default: `gauges` beside the panel folder)")
        ->type_name("DIR");
}

void check_panel_options(const PanelOptions& given, const BesidePanel& beside) {
    if (given.panel.empty()) {
        // window is an optional, so any given number counts here, 0 included.
        if (given.window || !given.gauges_dir.empty()) throw UsageError("--window and --gauges go with --panel");
        return;
    }
    // Modules are tested before bitmaps, so a command line with both gets the command's own
    // message.
    if (beside.modules) throw UsageError(beside.modules_with_panel);
    // A panel's native modules find their bitmaps by their own name, so one folder cannot serve them all.
    if (beside.bitmaps)
        throw UsageError("--bitmaps does not go with --panel: a native module's bitmaps are in GAUGES/Module/");
}

}  // namespace host::cli
