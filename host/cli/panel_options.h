// --panel PANEL.CFG [--window N|all] [--gauges DIR] [--strict] [--resolution 1024] [--night]:
// how render, run and serve take a panel.cfg instead of module files. The options and the ways
// they clash with the rest of a command line are declared here once, so the three commands say
// the same thing.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace host::cli {

// Where a command keeps what the options say; it must outlive the parse.
struct PanelOptions {
    std::string& panel;          // --panel: empty when not given
    std::optional<int>& window;  // --window N: the first window when not given
    bool& all_windows;           // --window all
    std::string& gauges_dir;     // --gauges: `gauges` beside the panel folder when not given
    bool& strict;                // --strict: every warning is an error
    int& resolution;             // --resolution 1024: the file_1024= backgrounds; 0 when not given
    bool& night;                 // --night: the file_1024_night= backgrounds
};

// Declares the options on `app`; `verb` is what the command does with the window ("draw",
// "serve"), for the help. `all` offers --window all.
void declare_panel_options(CLI::App& app, const PanelOptions& into, const std::string& verb, bool all);

// What else the command line holds that --panel replaces.
struct BesidePanel {
    bool modules = false;  // module files were given
    bool bitmaps = false;  // --bitmaps was given
    // The command's own line for modules and --panel together: its positionals differ.
    std::string modules_with_panel;
};

// Throws UsageError when the other options come without --panel, or --panel with modules
// or --bitmaps.
void check_panel_options(const PanelOptions& given, const BesidePanel& beside);

}  // namespace host::cli
