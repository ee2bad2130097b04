// The changed rectangle of two pictures and a crop of it: what a live page is sent of a new
// picture, laid over the one before.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "host/render/image.h"

namespace {

using host::render::changed_rect;
using host::render::crop;
using host::render::Image;
using host::render::Rect;
using host::render::Rgb;

// Red follows the column and green the row, without wrapping at the sizes used here (22 * 9 =
// 198), so a crop taken one column or row off holds different pixels.
Image pattern(int w, int h) {
    Image p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = Rgb{static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 5), 7};
    return p;
}

struct Change {
    const char* what;
    std::vector<std::pair<int, int>> pixels;  // the points changed
    Rect want;
};

class ChangedRect : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedRect, HoldsEveryChangedPixelAndNoMore) {
    const Change& c = GetParam();
    Image before = pattern(23, 11), after = before;
    // Flips the top bit of blue, 7 to 135. A point listed twice would be flipped back, so the
    // points of one case must differ.
    for (auto [x, y] : c.pixels) after.at(x, y).b ^= 0x80;
    Rect r = changed_rect(before, after);
    // Both ends count: points (3, 8) and (17, 2) give a width of 17 - 3 + 1 = 15 and a height of 8
    // - 2 + 1 = 7.
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::tie(c.want.x, c.want.y, c.want.width, c.want.height));
    // Laid over the picture before, the crop makes the picture after.
    Image rebuilt = before;
    Image part = crop(after, r);
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) rebuilt.at(r.x + x, r.y + y) = part.at(x, y);
    EXPECT_EQ(rebuilt.pixels, after.pixels);
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedRect, ::testing::Values(
    Change{"nothing", {}, Rect{}},
    Change{"the first pixel", {{0, 0}}, Rect{0, 0, 1, 1}},
    Change{"the last pixel", {{22, 10}}, Rect{22, 10, 1, 1}},
    Change{"two corners of a box", {{3, 8}, {17, 2}}, Rect{3, 2, 15, 7}},
    Change{"a row's ends", {{0, 5}, {22, 5}}, Rect{0, 5, 23, 1}},
    Change{"a column, left and right on other rows", {{9, 1}, {4, 6}, {12, 9}}, Rect{4, 1, 9, 9}}),
    [](const auto& info) {
        // Googletest takes only letters, digits and underscores in these names, so "a row's ends"
        // becomes a_row_s_ends. The cast keeps a negative char from reaching isalnum.
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ChangedRect, PicturesOfAnotherSizeDifferWhole) {
    // The shared 5x4 pixels are equal, as pattern depends on position alone, so it is the size
    // that makes the whole 6x4 picture count as changed.
    Rect r = changed_rect(pattern(5, 4), pattern(6, 4));
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(0, 0, 6, 4));
}

TEST(Crop, TakesThePixelsInsideThePictureOnly) {
    Image p = pattern(10, 6);
    Image part = crop(p, Rect{7, 4, 8, 8});  // past the corner: clipped
    // 10 - 7 = 3 columns and 6 - 4 = 2 rows are left. This is asserted first because the checks
    // below read up to (2, 1).
    ASSERT_EQ(std::make_pair(part.width, part.height), std::make_pair(3, 2));
    EXPECT_EQ(part.at(0, 0), p.at(7, 4));
    EXPECT_EQ(part.at(2, 1), p.at(9, 5));
}

}  // namespace
