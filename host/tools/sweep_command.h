// `gaugehost sweep`: a script replayed with its frames drawn further apart, dropped at random,
// or held up by one stall, each variant's gauges compared with the script as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/module_options.h"

namespace gaugehost {

struct SweepOptions {
    std::string script;             // SCRIPT
    host::cli::ModuleList modules;  // MODULE...
    std::string spacing = "1,2,4,8,16";
    std::vector<int> spacings;  // --spacing, read; 1 is the reference run and no variant
    double drop = 0.25;         // --drop: the share of frames dropped at random; 0 for none
    std::optional<uint64_t> seed;
    int stall = 40;                   // --stall N ticks; 0 for none
    int stalls = 32;                  // --stalls: frames a stall is tried at, at most
    int timeout = 600;                // --timeout seconds
    std::vector<std::string> report;  // --report FORMAT FILE, as given
};

int sweep_script(const SweepOptions& o, std::ostream& out, std::ostream& err);

extern const host::cli::CommandOf<SweepOptions> kSweepCommand;
host::cli::Command sweep_command();

}  // namespace gaugehost
