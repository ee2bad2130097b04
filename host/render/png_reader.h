// A PNG file read back as an RGB picture (any PNG libpng reads; alpha is laid on black, as a
// keyed picture shows), within the bounds of host/limits.h.
#pragma once

#include <string>

#include "host/render/image.h"

namespace host::render {

// Throws HostError naming the file when it cannot be read, is no PNG or is too large.
Image read_png(const std::string& path);

}  // namespace host::render
