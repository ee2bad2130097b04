// Helpers of the renderer and gaugehost tests: DIBs and BMP files built from pictures,
// PNGs read back with libpng, scratch directories and running the gaugehost binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/render/image.h"

namespace tool_tests {

using host::render::Image;
using host::render::Rgb;

Image solid(int width, int height, Rgb colour);

// Encodes `picture` as a resource DIB: 24 bpp, or 8/4 bpp with a palette of its colours
// in first-seen order (throws if they do not fit).
std::vector<uint8_t> make_dib(const Image& picture, int bit_count, bool top_down = false);

// A .bmp file of a DIB: 14-byte file header, the DIB, `gap` bytes between palette and pixels.
std::vector<uint8_t> make_bmp_file(const std::vector<uint8_t>& dib, std::size_t gap = 0);
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Reads an 8-bit RGB picture back with libpng; fails the test on error.
Image read_png(const std::string& path);

// A fresh empty directory under the system temp directory, removed by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int exit_code = -1;
    std::string out, err;
};

// Runs the gaugehost binary with `args` (each quoted for the shell).
CommandResult run_gaugehost(const std::vector<std::string>& args);

// Number of pixels inside / outside `box` that equal `colour`.
int count_colour(const Image& image, Rgb colour, const host::render::Rect& box, bool inside = true);

}  // namespace tool_tests
