/*
 * Walks two pictures over their joint extent, the larger width by the larger height, and decides
 * for each pixel whether they agree there. That one walk feeds both the counts with their bounding
 * box and the picture that marks the differences, so the two results agree on which pixels differ.
 */
#include "host/render/image_compare.h"

#include <algorithm>
#include <cstdint>

namespace host::render {
namespace {

constexpr Rgb kDiffers{255, 0, 0};

// Calls `each(x, y, differs)` for every pixel of both pictures' extent.
template <typename Each>
void for_both(const Image& expected, const Image& got, Each each) {
    int width = std::max(expected.width, got.width), height = std::max(expected.height, got.height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bounds come before the colour test and && stops at the first false, so at() is not
            // called outside either picture.
            bool in_expected = x < expected.width && y < expected.height, in_got = x < got.width && y < got.height;
            each(x, y, !(in_expected && in_got && expected.at(x, y) == got.at(x, y)));
        }
}

}  // namespace

ImageDifference compare_images(const Image& expected, const Image& got) {
    ImageDifference d;
    d.same_size = expected.width == got.width && expected.height == got.height;
    // Starting values that the first differing pixel replaces; if none differs they describe no
    // rectangle, hence the test on d.pixels below.
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for_both(expected, got, [&](int x, int y, bool differs) {
        ++d.compared;
        if (!differs) return;
        ++d.pixels;
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    });
    // Both edges are inclusive, hence the + 1: differing columns 3 to 5 give a width of 3.
    if (d.pixels > 0) d.box = Rect{left, top, right - left + 1, bottom - top + 1};
    return d;
}

Image difference_picture(const Image& expected, const Image& got) {
    Image out(std::max(expected.width, got.width), std::max(expected.height, got.height));
    for_both(expected, got, [&](int x, int y, bool differs) {
        if (differs) {
            out.at(x, y) = kDiffers;
            return;
        }
        // A pixel that matches lies inside both pictures, so this read is within `got`.
        Rgb p = got.at(x, y);
        out.at(x, y) = Rgb{static_cast<uint8_t>(p.r / 3), static_cast<uint8_t>(p.g / 3), static_cast<uint8_t>(p.b / 3)};
    });
    return out;
}

}  // namespace host::render
