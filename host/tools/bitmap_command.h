// `gaugehost bitmap`: one of a module's bitmaps as a PNG.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/command_line.h"
#include "host/cli/module_options.h"

namespace gaugehost {

struct BitmapOptions {
    host::cli::ModuleOptions module;
    std::string id_text;  // ID as typed, for messages
    uint32_t id = 0;
    std::string output;  // -o OUT.png
};

int write_bitmap(const BitmapOptions& o, std::ostream& out, std::ostream& err);

extern const host::cli::CommandOf<BitmapOptions> kBitmapCommand;
host::cli::Command bitmap_command();

}  // namespace gaugehost
