// gaugehost bench: instruction counts inside each module's own code, module sizes, and
// emulated (in-process and through the worker) and native frame rates over several runs,
// printed as tables.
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
    int runs = 5;                      // --repeat: timed runs of each figure
};

int bench(const BenchOptions& o, std::ostream& out, std::ostream& err);

// `gaugehost bench FILE.gau... [--native DIR] [--frames N] [--repeat N]`.
extern const host::cli::CommandOf<BenchOptions> kBenchCommand;
host::cli::Command bench_command();

}  // namespace gaugehost
