// What `render` does with its picture: writes it (-o), compares it with a saved one
// (--expect, one line either way) and draws where they differ (--diff).
#pragma once

#include <ostream>

#include "host/render/image.h"
#include "host/tools/module_commands.h"

namespace gaugehost {

// Throws HostError with the one line when the picture differs from --expect.
void deliver_picture(const Options& o, const host::render::Image& picture, std::ostream& out);

}  // namespace gaugehost
