// PNG output of a rendered picture (8-bit RGB, or RGBA with black keyed out), through libpng.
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
// The same with pure black fully transparent and every other pixel opaque (RGBA): laid over
// another picture it shows what blit_keyed would draw.
std::vector<uint8_t> encode_png_keyed(const Image& image);

}  // namespace host::render
