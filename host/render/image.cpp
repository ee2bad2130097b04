/*
 * Clips rectangles and compares, crops, copies and blends pictures. Image::at does no bounds
 * check, so crop and blit_keyed first clip with intersect, and blend tests its point. An empty
 * intersection is the zero Rect, which makes their loops run zero times.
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
    // Rectangles that only touch share no pixel: x 0 width 5 and x 5 width 3 give x0 = x1 = 5.
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

Image::Image(int w, int h, Rgb fill) : width(w), height(h) {
    if (w < 0 || h < 0) throw std::invalid_argument("negative image size");
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
}

Rect changed_rect(const Image& before, const Image& after) {
    if (before.width != after.width || before.height != after.height) return after.bounds();
    int top = after.height, bottom = -1, left = after.width, right = -1;
    for (int y = 0; y < after.height; ++y) {
        const Rgb* a = &before.at(0, y);
        const Rgb* b = &after.at(0, y);
        if (std::equal(a, a + after.width, b)) continue;
        top = std::min(top, y);
        bottom = y;
        // The row is known to differ, so both scans stop at a differing pixel without a bounds
        // test.
        int x0 = 0, x1 = after.width - 1;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1] == b[x1]) --x1;
        left = std::min(left, x0);
        // Rows differing in columns 3 to 5 and 2 to 4 give left 2, right 5 and so a width of 4.
        right = std::max(right, x1);
    }
    if (bottom < 0) return Rect{};
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

Image crop(const Image& image, const Rect& area) {
    Rect r = image.bounds().intersect(area);
    Image out(r.width, r.height);
    for (int y = 0; y < r.height; ++y) {
        const Rgb* row = &image.at(r.x, r.y + y);
        std::copy(row, row + r.width, &out.at(0, y));
    }
    return out;
}

void blit_keyed(Image& dst, const Image& src, int x, int y) {
    Rect area = dst.bounds().intersect(Rect{x, y, src.width, src.height});
    for (int dy = area.y; dy < area.y + area.height; ++dy) {
        for (int dx = area.x; dx < area.x + area.width; ++dx) {
            // Clipping keeps these source coordinates in range: with x = -3 the area starts at dx
            // = 0 and reads source column 3.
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
        // Adding 127 rounds to the nearest, and coverage 255 gives exactly the new colour. For 200
        // over 100 at coverage 128: (12700 + 25600 + 127) / 255 = 150.
        return static_cast<uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
    };
    p = Rgb{mix(p.r, colour.r), mix(p.g, colour.g), mix(p.b, colour.b)};
}

}  // namespace host::render
