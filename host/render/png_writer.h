// PNG output of a rendered picture (8-bit RGB), through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/render/image.h"

namespace host::render {

// Throws HostError when the file cannot be written.
void write_png(const std::string& path, const Image& image);

// The PNG file's bytes, for sending elsewhere: made fast rather than small. Throws HostError
// when encoding fails.
std::vector<uint8_t> encode_png(const Image& image);

}  // namespace host::render
