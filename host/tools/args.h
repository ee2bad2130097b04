// The command line of gaugehost.
#pragma once

#include <string>
#include <vector>

#include "host/tools/steps.h"

namespace gaugehost {

struct Options {
    enum class Command { help, info, render, run, bitmap };
    Command command = Command::help;
    std::string module;      // FILE: a .gau (emulated) or a native .so
    std::string output;      // render: -o OUT.png
    std::string script;      // run: SCRIPT
    uint32_t bitmap_id = 0;  // bitmap: ID
    std::string bitmap_dir;  // --bitmaps DIR: <hex id>.bmp files for bitmaps the module lacks
    std::vector<Step> steps; // render: the step options in command-line order
};

// `args` without the program name; throws UsageError.
Options parse_args(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace gaugehost
