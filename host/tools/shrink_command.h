// `gaugehost shrink`: a failing script (or recorded session) cut down by delta debugging to a
// short one that fails the same way.
#pragma once

#include <string>

#include "host/cli/command_line.h"
#include "host/cli/module_options.h"

namespace gaugehost {

struct ShrinkOptions {
    std::string script;             // SCRIPT
    host::cli::ModuleList modules;  // MODULE...
    std::string until;              // --until expect|fault|assert
    std::string expect;             // --expect SAVED, with --until expect
    std::string out;                // -o OUT
    int timeout = 300;              // --timeout seconds
};

int shrink_script(const ShrinkOptions& o, std::ostream& out, std::ostream& err);

extern const host::cli::CommandOf<ShrinkOptions> kShrinkCommand;
host::cli::Command shrink_command();

}  // namespace gaugehost
