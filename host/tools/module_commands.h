// The gaugehost commands that work on one module: info, render, run and bitmap, declared on
// the shared command line, and gaugehost's opening and closing help text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/engine/steps.h"

namespace gaugehost {

using host::cli::UsageError;

struct Options {
    enum class Command { help, info, render, run, bitmap };
    Command command = Command::help;
    std::string module;      // FILE: a .gau (emulated) or a native .so
    std::vector<std::string> modules;  // run with several FILEs: gauge00, gauge01, ... in this order
    std::vector<std::string> run_paths;  // run's positionals as given: FILE... SCRIPT
    std::string output;      // render, bitmap: -o OUT.png
    std::string script;      // run: SCRIPT
    uint32_t bitmap_id = 0;  // bitmap: ID
    std::string bitmap_id_text;  // ID as typed, for messages
    std::string bitmap_dir;  // --bitmaps DIR: <hex id>.bmp files for bitmaps the module lacks
    std::vector<Step> steps; // render: the step options in command-line order
    // render, run: --panel FILE draws a panel.cfg window instead of one module.
    std::string panel;
    std::optional<int> window;  // --window N: [WindowNN]; the first one if not given
    bool all_windows = false;   // render --window all: each window to OUT-NN.png
    bool strict = false;        // --strict: a panel.cfg's warnings are errors
    int resolution = 0;         // --resolution 1024
    bool night = false;         // --night
    std::string gauges_dir;     // --gauges DIR: the modules; `gauges` beside the panel folder if not given
    std::string expect;         // run: --expect FILE, a saved output to compare with
    bool model = false;         // run: --model, the live panel's simulator model behind the gauges
    std::string expect_picture;  // render: --expect SAVED.png, a saved picture to compare with
    std::string diff_output;     // render: --diff OUT.png, where they differ
    bool changes = false;       // run: --changes, element lines only where they changed
    bool check = false;         // info: --check, only the module checks, a line for each failure
};

using RunOptions = std::function<int(const Options&, std::ostream& out, std::ostream& err)>;

// info, render, run or bitmap, declared on the shared command line; it runs `run` with what
// its command line said.
host::cli::Command module_command(Options::Command kind, RunOptions run);

host::cli::Program gaugehost_program();

// `args` without the program name, for the module commands and help only; throws UsageError.
Options parse_args(const std::vector<std::string>& args);

}  // namespace gaugehost
