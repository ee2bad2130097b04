// --panel PANEL.CFG [--window N|all] [--gauges DIR] [--root DIR] [--strict] [--resolution 1024] [--night]:
// how render, run and serve take a panel.cfg instead of module files. The options, the ways
// they clash with the rest of a command line, the opening of the windows they name and the
// printing of a refused one are here once, so the three commands say the same thing.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "host/panel/panel_window.h"

namespace host::cli {

// What the options say; a command's own options hold one.
struct PanelOptions {
    std::string panel;          // --panel: empty when not given
    std::optional<int> window;  // --window N: the first window when not given
    bool all_windows = false;   // --window all
    std::string gauges_dir;     // --gauges: `gauges` beside the panel folder when not given
    bool strict = false;        // --strict: every warning is an error
    int resolution = 0;         // --resolution 1024: the file_1024= backgrounds; 0 when not given
    bool night = false;         // --night: the file_1024_night= backgrounds
    std::string root;           // --root: the simulator's folder the file's paths may climb within

    panel::DrawOptions draw() const { return {resolution, night, strict, root}; }
};

// What info, render and run say when neither a module FILE nor --panel was given.
inline constexpr const char* kFileOrPanelRequired = "FILE is required (or --panel PANEL.CFG)";

// Declares the options on `app`; `verb` is what the command does with the window ("draw",
// "serve"), for the help. `all` offers --window all. `into` must outlive the parse.
void declare_panel_options(CLI::App& app, PanelOptions& into, const std::string& verb, bool all);
// --root DIR alone, for info --panel.
void declare_root_option(CLI::App& app, std::string& root);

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

// The one way a command opens what --panel names: each chosen window, loaded with its
// modules, handed to `each` in file order. A refused window is printed (print_refused) on
// `err`; alone its PanelRefused goes on, with --window all the others are still opened and
// an InputError counting the refused ones ends it. Throws as panel::read_panel_file and
// panel::choose_windows do.
void open_panel(const PanelOptions& options, std::ostream& err,
                const std::function<void(panel::OpenedWindow& opened, const panel::Window& window)>& each);

// A window not drawn as every command prints it: each error and warning, then for a lone
// window the other sections' summary (its own line is the command's error), for one of
// --window all its own line.
void print_refused(const panel::PanelRefused& refused, bool all_windows, std::ostream& err);

}  // namespace host::cli
