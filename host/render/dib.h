// Windows device-independent bitmaps as a PE resource stores them (info header, palette,
// pixels) and as a .bmp file stores them (a 14-byte file header first).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/module/module_runtime.h"
#include "host/render/image.h"

namespace host::render {

struct DibInfo {
    uint32_t header_size = 0;
    int32_t width = 0;
    int32_t height = 0;  // rows, always positive
    bool top_down = false;
    uint16_t bit_count = 0;
    uint32_t palette_entries = 0;  // 0 for 24 bpp
    std::size_t pixel_offset = 0;  // from the start of the info header
    std::size_t stride = 0;        // bytes per row, padded to 4
};

// Reads and checks the header of an uncompressed 4, 8 or 24 bpp DIB; throws HostError.
DibInfo parse_dib(std::span<const uint8_t> dib);

// Decodes a whole DIB; throws HostError when it is malformed, truncated or unsupported.
Image decode_dib(std::span<const uint8_t> dib);

// The DIB inside a .bmp file's bytes (file header dropped, pixels moved to follow the
// palette as in a resource); throws HostError.
std::vector<uint8_t> dib_from_bmp(std::span<const uint8_t> file);

// Reads a .bmp file; throws HostError.
std::vector<uint8_t> read_bmp_file(const std::string& path);

}  // namespace host::render
