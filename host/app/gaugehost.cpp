// gaugehost: loads a gauge module, runs it as the panel host would, prints and draws it, or
// flies it live in a browser. See `gaugehost help`.
#include <iostream>

#include "host/serve/serve_command.h"
#include "host/tools/cli.h"
#include "host/tools/module_commands.h"

int main(int argc, char** argv) {
    std::vector<host::cli::Command> commands = gaugehost::tool_commands();
    commands.push_back(host::serve::serve_command());
    return host::cli::run_command_line(gaugehost::gaugehost_program(), commands, {argv + 1, argv + argc}, std::cout,
                                       std::cerr);
}
