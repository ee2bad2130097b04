// Reads the generated bitmaps back, byte by byte, independently of the generator's
// own writer, so the tests check the files and not the writer against itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace arttest {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Colour, Colour) = default;
};

std::string to_string(Colour c);

struct BmpFile {
    std::string error;  // empty when the file parsed
    std::uint64_t bytes_on_disk = 0;
    // BITMAPFILEHEADER
    std::uint16_t magic = 0;
    std::uint32_t size_field = 0;
    std::uint32_t pixel_offset = 0;
    // BITMAPINFOHEADER
    std::uint32_t header_size = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bit_count = 0;
    std::uint32_t compression = 0, image_size = 0, colours_used = 0;
    std::vector<Colour> palette;
    std::vector<std::uint8_t> index;  // palette index per pixel, top row first (indexed only)
    std::vector<Colour> pixels;       // colour per pixel, top row first

    Colour at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    std::uint8_t index_at(int x, int y) const { return index[std::size_t(y) * width + x]; }
};

BmpFile read_bmp(const std::filesystem::path& path);

}  // namespace arttest
