// gaugehost bench: instruction counts inside each module's own code, emulated and native
// frame rates, and module sizes, printed as tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace gaugehost {

struct BenchOptions {
    std::vector<std::string> modules;  // .gau files
    std::string native_dir;            // <dir>/<name>.so, for the native frame rate
    int frames = 2000;
};

// Returns the exit code: 0 done, 1 runtime failure, 2 usage; errors are one line on `err`.
int bench_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace gaugehost
