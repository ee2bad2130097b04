// gaugehost's own commands (info, render, run, bitmap, bench) for the shared command line,
// and gaugehost with them as a function, so tests can run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/cli/command_line.h"

namespace gaugehost {

std::vector<host::cli::Command> tool_commands();

// Returns the exit code (0 done, 1 runtime failure, 2 usage); failures are one line on `err`.
int gaugehost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace gaugehost
