// Pictures as a page holds them, for the tests of what the server sends: RGBA rows, made from
// a whole PNG and changed by a rectangle laid over them as the page's canvas does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace serve_tests {

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> data;  // 4 bytes a pixel, rows top to bottom
    const uint8_t* at(int x, int y) const { return &data[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// A PNG's pixels (alpha 255 where it has none); a failure when it is no PNG.
Rgba decode_png(const std::vector<uint8_t>& png);
std::vector<uint8_t> from_base64(const std::string& text);
// Lays a rectangle's pixels over `picture` at (x, y): raw RGBA of that size, or a PNG of it.
void lay_over(Rgba& picture, int x, int y, int width, int height, bool raw, const std::vector<uint8_t>& bytes);

}  // namespace serve_tests
