// Access to the bitmaps that the build generated for the tests, and the layout facts
// the tests compare them with.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/art/bmp_file.h"

namespace arttest {

// Directory the generator wrote at build time (holds brevanolis/ and tesmora/).
std::filesystem::path generated_dir();
std::filesystem::path generator_path();

std::string hex_id(unsigned id);  // lower case, four digits: 3000, 2a01

// The bitmap file, read once and cached.
const BmpFile& bitmap(std::string_view module, unsigned id);

// Inclusive pixel box.
struct Box {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    Box grown(int d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
};
inline Box xywh(int x, int y, int w, int h) { return {x, y, x + w - 1, y + h - 1}; }

inline constexpr Colour kBlack{0, 0, 0};

// Every bitmap the two modules use, with its size and depth.
struct Expected {
    std::string_view module;
    unsigned id;
    int width, height, bits;
};
const std::vector<Expected>& all_bitmaps();
void PrintTo(const Expected& e, std::ostream* os);

}  // namespace arttest
