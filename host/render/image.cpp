/*
 * Implements the pixel operations behind a picture: clipping rectangles, allocating the pixel
 * array and writing onto it. Both drawing functions clip before they touch a pixel, because
 * Image::at does no range check of its own.
 */
#include "host/render/image.h"

#include <algorithm>
#include <stdexcept>

namespace host::render {

Rect Rect::intersect(const Rect& o) const {
    // 64-bit edges: a box near INT_MAX must not wrap.
    long long x0 = std::max<long long>(x, o.x), y0 = std::max<long long>(y, o.y);
    long long x1 = std::min<long long>(static_cast<long long>(x) + width, static_cast<long long>(o.x) + o.width);
    long long y1 = std::min<long long>(static_cast<long long>(y) + height, static_cast<long long>(o.y) + o.height);
    // Boxes that merely touch share no pixel: x 0 to 10 and x 10 to 20 give x0 = x1 = 10 and an
    // empty Rect.
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

Image::Image(int w, int h, Rgb fill) : width(w), height(h) {
    if (w < 0 || h < 0) throw std::invalid_argument("negative image size");
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
}

void blit_keyed(Image& dst, const Image& src, int x, int y) {
    Rect area = dst.bounds().intersect(Rect{x, y, src.width, src.height});
    for (int dy = area.y; dy < area.y + area.height; ++dy) {
        for (int dx = area.x; dx < area.x + area.width; ++dx) {
            const Rgb& p = src.at(dx - x, dy - y);
            if (p == Rgb{}) continue;
            dst.at(dx, dy) = p;
        }
    }
}

void blend(Image& dst, const Rect& clip, int x, int y, Rgb colour, uint8_t coverage) {
    if (coverage == 0 || !clip.contains(x, y) || !dst.bounds().contains(x, y)) return;
    Rgb& p = dst.at(x, y);
    auto mix = [coverage](uint8_t under, uint8_t over) {
        // Adding 127 rounds to nearest. Coverage 255 gives exactly the new colour and 0 the old;
        // white over black at coverage 128 gives (32640 + 127) / 255 = 128.
        return static_cast<uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
    };
    p = Rgb{mix(p.r, colour.r), mix(p.g, colour.g), mix(p.b, colour.b)};
}

}  // namespace host::render
