// Uncompressed Windows bitmaps: BITMAPFILEHEADER + BITMAPINFOHEADER (40 bytes),
// bottom-up rows padded to 4 bytes, a full palette for 4 and 8 bits per pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "art/raster.h"

namespace art {

struct Bitmap {
    std::uint16_t id = 0;
    Canvas image;
    int bits = 8;                // 4, 8 or 24
    std::vector<Rgb> palette;    // fixed palette in this order; empty: built from the image
    std::vector<Rgb> keep;       // colours that must stay exact if the image is quantised
};

std::vector<std::uint8_t> encode_bmp(const Bitmap& bitmap);

// Writes the file; throws std::runtime_error naming the path on failure.
void write_bmp(const Bitmap& bitmap, const std::filesystem::path& path);

}  // namespace art
