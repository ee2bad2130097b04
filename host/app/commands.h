// Every gaugehost command, one row each in one table, like ninja's tools: to add a command,
// give it an options struct and a function (a host::cli::CommandOf) and add its row.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/cli/command_line.h"

namespace gaugehost {

// The table's commands, in the order the help lists them.
std::vector<host::cli::Command> gaugehost_commands();

// What the help says around the commands, and --version.
host::cli::Program gaugehost_program();

// gaugehost as a function, so tests can run it in-process. Returns the exit code (0 done,
// 1 runtime failure, 2 usage); failures are one line on `err`.
int gaugehost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace gaugehost
