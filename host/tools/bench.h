// gaugehost bench: instruction counts inside each module's own code, emulated and native
// frame rates, and module sizes, printed as tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/cli/command_line.h"

namespace gaugehost {

struct BenchOptions {
    std::vector<std::string> modules;  // .gau files
    std::string native_dir;            // <dir>/<name>.so, for the native frame rate
    int frames = 2000;
};

// `gaugehost bench FILE.gau... [--native DIR] [--frames N]` for the shared command line.
host::cli::Command bench_command();

}  // namespace gaugehost
