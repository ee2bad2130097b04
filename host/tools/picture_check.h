// What `render` does with its picture: writes it (-o), compares it with a saved one
// (--expect, one line either way) and draws where they differ (--diff).
#pragma once

#include <ostream>
#include <string>

#include "host/render/image.h"
#include "host/tools/module_commands.h"

namespace gaugehost {

// Writes the picture to `output` unless empty, then compares it with --expect; throws
// HostError with the one line when it differs.
void deliver_picture(const Options& o, const host::render::Image& picture, const std::string& output,
                     std::ostream& out);

}  // namespace gaugehost
