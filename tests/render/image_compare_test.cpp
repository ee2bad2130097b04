// The picture comparison behind render --expect: the count and box of differing pixels, and the diff picture.
#include <gtest/gtest.h>

#include <vector>

#include "host/render/image_compare.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using host::render::Rect;

const Rgb kRed{255, 0, 0};

TEST(CompareImages, CountsDifferingPixelsAndTheirBox) {
    Image base = solid(20, 10, {40, 80, 120});
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed;
        uint64_t pixels;
        Rect box;
    };
    const Case cases[] = {
        {"same", {}, 0, {}},
        {"one pixel", {{7, 3}}, 1, {7, 3, 1, 1}},
        {"two corners", {{0, 9}, {19, 0}}, 2, {0, 0, 20, 10}},
        {"a row", {{2, 5}, {3, 5}, {4, 5}}, 3, {2, 5, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image got = base;
        // Flips the low bit of green, 80 to 81, which a comparison with any tolerance would miss.
        for (auto [x, y] : c.changed) got.at(x, y).g ^= 1;  // the least change there is
        host::render::ImageDifference d = host::render::compare_images(base, got);
        EXPECT_TRUE(d.same_size);
        EXPECT_EQ(d.compared, 200u);
        EXPECT_EQ(d.pixels, c.pixels);
        // The box counts both end pixels: corners (0, 9) and (19, 0) give a width of 19 - 0 + 1 =
        // 20 and a height of 10. With nothing changed it is all zeros.
        EXPECT_EQ(d.box.x, c.box.x);
        EXPECT_EQ(d.box.y, c.box.y);
        EXPECT_EQ(d.box.width, c.box.width);
        EXPECT_EQ(d.box.height, c.box.height);
        Image diff = host::render::difference_picture(base, got);
        EXPECT_EQ(count_colour(diff, kRed, diff.bounds()), static_cast<int>(c.pixels));
        // {40, 80, 120} divided by three with the fractions dropped is {13, 26, 40}. Together with
        // the red ones these make up all 200 pixels, so no third colour appears.
        EXPECT_EQ(count_colour(diff, Rgb{13, 26, 40}, diff.bounds()), 200 - static_cast<int>(c.pixels))
            << "matching pixels dimmed to a third";
    }
}

TEST(CompareImages, APixelOnlyOnePictureHasDiffers) {
    Image saved = solid(20, 10, {1, 2, 3}), got = solid(20, 12, {1, 2, 3});
    host::render::ImageDifference d = host::render::compare_images(saved, got);
    EXPECT_FALSE(d.same_size);
    EXPECT_EQ(d.compared, 240u);
    // The 20x10 pixels both pictures have are equal, so rows 10 and 11 alone differ, 2 * 20.
    EXPECT_EQ(d.pixels, 40u);
    EXPECT_EQ(d.box.y, 10);
    EXPECT_EQ(d.box.height, 2);
    Image wider = solid(22, 8, {1, 2, 3});
    d = host::render::compare_images(saved, wider);
    EXPECT_EQ(d.compared, 220u) << "both pictures' extent, 22x10";
    // The pictures share 20x8 = 160 equal pixels. The other 60 are 40 in the saved picture's last
    // two rows, 16 in the wider one's last two columns, and the 2x2 corner that neither has, which
    // counts as differing too.
    EXPECT_EQ(d.pixels, 220u - 160u);
    Image diff = host::render::difference_picture(saved, wider);
    EXPECT_EQ(diff.width, 22);
    EXPECT_EQ(diff.height, 10);
}

}  // namespace
}  // namespace tool_tests
