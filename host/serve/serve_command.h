// `gaugehost serve [--port N] [--bind ADDR --allow-remote] [--bitmaps DIR] FILES...` for the
// shared command line: the live panel of panel_server.h until SIGINT or SIGTERM.
#pragma once

#include "host/cli/command_line.h"

namespace host::serve {

cli::Command serve_command();

}  // namespace host::serve
