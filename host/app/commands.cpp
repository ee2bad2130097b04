#include "host/app/commands.h"

#include "host/serve/serve_command.h"
#include "host/tools/bench.h"
#include "host/tools/bitmap_command.h"
#include "host/tools/info_command.h"
#include "host/tools/render_command.h"
#include "host/tools/run_command.h"
#include "host/tools/shrink_command.h"
#include "host/tools/sweep_command.h"

namespace gaugehost {
namespace {

using MakeCommand = host::cli::Command (*)();

constexpr MakeCommand kCommandTable[] = {
    info_command,                // records, element chain, mouse areas, bitmaps
    render_command,              // steps, then one frame as a PNG
    run_command,                 // a script, printed frame by frame
    sweep_command,               // a script at other frame rates, compared
    shrink_command,              // a failing script cut short
    bitmap_command,              // one bitmap resource as a PNG
    bench_command,               // instruction counts and frame rates
    host::serve::serve_command,  // the live panel in a browser
};

}  // namespace

std::vector<host::cli::Command> gaugehost_commands() {
    std::vector<host::cli::Command> commands;
    for (MakeCommand make : kCommandTable) commands.push_back(make());
    return commands;
}

int gaugehost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return host::cli::run_command_line(gaugehost_program(), gaugehost_commands(), args, out, err);
}

}  // namespace gaugehost
