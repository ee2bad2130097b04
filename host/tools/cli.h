// gaugehost's commands that run modules (info, render, run, bitmap), each for the shared
// command line; host/app/commands.h lists every command.
#pragma once

#include "host/cli/command_line.h"

namespace gaugehost {

host::cli::Command info_command();
host::cli::Command render_command();
host::cli::Command run_command();
host::cli::Command bitmap_command();

}  // namespace gaugehost
