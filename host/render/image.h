// An RGB picture in memory and the two ways the host puts pixels on it: copying a bitmap
// with pure black left out, and blending one colour by a coverage value.
#pragma once

#include <cstdint>
#include <vector>

namespace host::render {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A Windows colour word, 0x00BBGGRR.
constexpr Rgb from_colorref(uint32_t c) {
    return Rgb{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
               static_cast<uint8_t>((c >> 16) & 0xFF)};
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const {
        return px >= x && py >= y && static_cast<long long>(px) - x < width &&
               static_cast<long long>(py) - y < height;
    }
    Rect intersect(const Rect& other) const;
};

// Rows top to bottom, pixels left to right.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    Image() = default;
    Image(int w, int h, Rgb fill = {});
    Rect bounds() const { return Rect{0, 0, width, height}; }
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The smallest rectangle holding every pixel where `after` differs from `before`: empty when
// they are equal, the whole of `after` when their sizes differ.
Rect changed_rect(const Image& before, const Image& after);

// The pixels of `area` (within `image`) as a picture of their own.
Image crop(const Image& image, const Rect& area);

// Copies `src` with its top-left corner at (x, y), clipped to `dst`; pure black source
// pixels are not drawn, so what is under them shows through.
void blit_keyed(Image& dst, const Image& src, int x, int y);

// Mixes `colour` into one pixel by coverage 0..255; points outside `clip` or `dst` are left.
void blend(Image& dst, const Rect& clip, int x, int y, Rgb colour, uint8_t coverage);

}  // namespace host::render
