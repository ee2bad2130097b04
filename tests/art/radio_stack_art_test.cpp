// Brevanolis shapes with exact geometry: the CDI scales, the CDI marker, and the blocky
// DME/SPD and NM/KT letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "tests/art/art_fixture.h"

namespace arttest {
namespace {

// How white a pixel is: the weakest channel, so the blue frame counts as dark.
int whiteness(Colour c) { return std::min({c.r, c.g, c.b}); }

struct Scale {
    const char* what;
    int centre;  // column of the centre line
};
void PrintTo(const Scale& s, std::ostream* os) { *os << s.what; }
class CdiScale : public ::testing::TestWithParam<Scale> {};

// Dots 15.5, 31.5 and 47.5 pixels either side of the centre column on rows 143-146,
// and the centre line on that column: the marker's middle column lands on it.
TEST_P(CdiScale, DotsAndCentreLineStandAtTheirOffsets) {
    const Scale& s = GetParam();
    const BmpFile& f = bitmap("brevanolis", 0x3000);
    ASSERT_EQ(f.error, "");
    const int ground = whiteness({8, 8, 8});
    for (double offset : {15.5, 31.5, 47.5})
        for (int sign : {-1, 1}) {
            const double want = s.centre + 0.5 + sign * offset;  // continuous x of the dot centre
            SCOPED_TRACE("dot at " + std::to_string(want));
            double weight = 0, moment = 0;
            int top = 1000, bottom = -1;
            for (int y = 136; y <= 156; ++y)
                for (int x = int(want) - 6; x <= int(want) + 6; ++x) {
                    const int w = whiteness(f.at(x, y)) - ground;
                    if (w <= 40) continue;
                    weight += w;
                    moment += w * (x + 0.5);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            ASSERT_GT(weight, 0) << "no dot";
            EXPECT_NEAR(moment / weight, want, 0.2);
            EXPECT_EQ(top, 143);
            EXPECT_EQ(bottom, 146);
        }
    // Above the dots, the only bright column near the centre is the centre line.
    for (int y = 135; y <= 141; ++y)
        for (int x = s.centre - 10; x <= s.centre + 10; ++x)
            EXPECT_EQ(whiteness(f.at(x, y)) > 128, x == s.centre) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(RadioStack, CdiScale, ::testing::Values(Scale{"CDI1", 148}, Scale{"CDI2", 339}),
                         [](const ::testing::TestParamInfo<Scale>& i) { return std::string(i.param.what); });

TEST(CdiMarker, IsTheNineBySevenWhiteTriangleOnPureBlack) {
    const BmpFile& f = bitmap("brevanolis", 0x3100);
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.width, 9);
    ASSERT_EQ(f.height, 7);
    const int row_width[7] = {1, 1, 3, 5, 7, 9, 9};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool inside = std::abs(x - 4) <= row_width[y] / 2;
            const Colour want = inside ? Colour{255, 255, 255} : kBlack;
            EXPECT_EQ(f.at(x, y), want) << x << "," << y;
        }
}

struct BlockWord {
    unsigned id;
    int letters;
};
void PrintTo(const BlockWord& w, std::ostream* os) { *os << hex_id(w.id); }
class BlockLetters : public ::testing::TestWithParam<BlockWord> {};

// Capitals drawn without anti-aliasing, each the full 11 rows high, in one cyan on
// pure black, separated by empty columns.
TEST_P(BlockLetters, AreFullHeightSolidCyanCapitals) {
    const BlockWord& w = GetParam();
    const BmpFile& f = bitmap("brevanolis", w.id);
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.height, 11);
    constexpr Colour kCyan{9, 247, 253};
    std::vector<bool> inked(std::size_t(f.width), false);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const Colour c = f.at(x, y);
            if (c == kBlack) continue;
            EXPECT_EQ(c, kCyan) << x << "," << y;
            inked[std::size_t(x)] = true;
        }
    int letters = 0;
    for (int x = 0; x < f.width;) {
        if (!inked[std::size_t(x)]) {
            ++x;
            continue;
        }
        int end = x;
        while (end + 1 < f.width && inked[std::size_t(end + 1)]) ++end;
        bool top = false, foot = false;
        for (int i = x; i <= end; ++i) {
            top = top || !(f.at(i, 0) == kBlack);
            foot = foot || !(f.at(i, 10) == kBlack);
        }
        EXPECT_TRUE(top && foot) << "letter at columns " << x << "-" << end << " is not 11 pixels high";
        ++letters;
        x = end + 1;
    }
    EXPECT_EQ(letters, w.letters);
}

INSTANTIATE_TEST_SUITE_P(RadioStack, BlockLetters,
                         ::testing::Values(BlockWord{0x3200, 3}, BlockWord{0x3201, 3}, BlockWord{0x2100, 2},
                                           BlockWord{0x2101, 2}),
                         [](const ::testing::TestParamInfo<BlockWord>& i) { return hex_id(i.param.id); });

TEST(BlockLetterImages, EachIconsTwoImagesSpellDifferentWords) {
    for (unsigned id : {0x3200u, 0x2100u}) {
        const BmpFile& a = bitmap("brevanolis", id);
        const BmpFile& b = bitmap("brevanolis", id + 1);
        ASSERT_EQ(a.error, "");
        ASSERT_EQ(b.error, "");
        EXPECT_NE(a.pixels, b.pixels) << hex_id(id);
    }
}

}  // namespace
}  // namespace arttest
