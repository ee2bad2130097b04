// TESMORA pictures with stated colours: the splash steps of the self-test, the ACT lamp
// and the cyan framing of the two readout windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "tests/art/art_fixture.h"

namespace arttest {
namespace {

// Checks the unit's bitmaps against exact colours. The parameterised tests take each self-test
// step alone, first its palette and then its pixels, and a third test compares the five steps with
// one another. The last two scan the lit lamp and the faceplate. Each test asserts that a bitmap
// has no error before it looks at the contents.
struct Step {
    unsigned id;
    Colour field, frame;
};
// Kept in order of brightness, which the comparison of neighbours below relies on. The dark image
// 0x2000 and the clear one 0x2006 are not steps.
const Step kSteps[] = {
    {0x2001, {0, 0, 89}, {0, 94, 98}},     {0x2002, {0, 0, 106}, {0, 112, 116}},
    {0x2003, {0, 0, 125}, {0, 132, 136}},  {0x2004, {0, 1, 161}, {5, 170, 175}},
    {0x2005, {0, 3, 232}, {9, 244, 251}},
};
constexpr Colour kBorder{2, 2, 2};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Step.
void PrintTo(const Step& s, std::ostream* os) { *os << hex_id(s.id); }

class SplashStep : public ::testing::TestWithParam<Step> {};

TEST_P(SplashStep, PaletteRunsFromBorderThroughFieldToFrame) {
    const Step& s = GetParam();
    const BmpFile& f = bitmap("tesmora", s.id);
    ASSERT_EQ(f.error, "");
    // Fatal, because the checks below index entries up to 15.
    ASSERT_EQ(f.palette.size(), 16u);
    EXPECT_EQ(f.palette[0], kBorder);
    EXPECT_EQ(f.palette[1], s.field);
    EXPECT_EQ(f.palette[15], s.frame);
    // Entries 1 to 15 form an even ramp. In 0x2001, entry 8 has t = 0.5, so blue is expected at 89
    // + 0.5 * 9 = 93.5; the tolerance of 1 admits rounding either way.
    for (int k = 1; k <= 15; ++k) {
        const double t = (k - 1) / 14.0;
        const Colour c = f.palette[std::size_t(k)];
        EXPECT_NEAR(c.r, s.field.r + t * (s.frame.r - s.field.r), 1.0) << "entry " << k;
        EXPECT_NEAR(c.g, s.field.g + t * (s.frame.g - s.field.g), 1.0) << "entry " << k;
        EXPECT_NEAR(c.b, s.field.b + t * (s.frame.b - s.field.b), 1.0) << "entry " << k;
    }
}

TEST_P(SplashStep, ShowsBorderFrameAndLetteredField) {
    const Step& s = GetParam();
    const BmpFile& f = bitmap("tesmora", s.id);
    ASSERT_EQ(f.error, "");
    const int w = f.width, h = f.height;
    // Distance to the nearest edge, 0 on the outermost pixels.
    auto ring = [&](int x, int y) { return std::min({x, y, w - 1 - x, h - 1 - y}); };
    int lettering = 0, field = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = ring(x, y);
            const Colour c = f.at(x, y);
            // Rings 0 and 1 are border and rings 2 to 6 are frame. The assertions stop at the
            // first wrong pixel instead of reporting each one.
            if (r < 2) {
                ASSERT_EQ(c, kBorder) << "border at " << x << "," << y;
            } else if (r < 7) {
                ASSERT_EQ(c, s.frame) << "frame at " << x << "," << y;
            } else {
                // Blended shades at the edges of letters count as neither.
                field += c == s.field;
                lettering += c == s.frame;
            }
        }
    // Seven rings on each side leave (w - 14) * (h - 14) pixels inside the frame.
    EXPECT_GT(field, (w - 14) * (h - 14) / 2) << "the field is not mostly the field colour";
    EXPECT_GT(lettering, 300) << "no nameplate or caption in the frame colour";
}

INSTANTIATE_TEST_SUITE_P(SelfTest, SplashStep, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<Step>& i) { return hex_id(i.param.id); });

TEST(SplashSteps, AllFiveShowTheSamePictureAtRisingBrightness) {
    const BmpFile& first = bitmap("tesmora", kSteps[0].id);
    ASSERT_EQ(first.error, "");
    for (const auto& s : kSteps) {
        const BmpFile& f = bitmap("tesmora", s.id);
        ASSERT_EQ(f.error, "");
        // Equal indexes mean that the steps can differ in their palettes alone.
        EXPECT_EQ(f.index, first.index) << hex_id(s.id);
    }
    for (std::size_t i = 1; i < std::size(kSteps); ++i) {
        auto sum = [](Colour c) { return c.r + c.g + c.b; };
        // This checks the table itself, whose frame sums rise 192, 228, 268, 350, 504; the next
        // line checks the files.
        EXPECT_GT(sum(kSteps[i].frame), sum(kSteps[i - 1].frame));
        EXPECT_GT(sum(bitmap("tesmora", kSteps[i].id).palette[15]), sum(bitmap("tesmora", kSteps[i - 1].id).palette[15]));
    }
}

TEST(AdfActLamp, LitImageIsCyanLettersOnPureBlack) {
    const BmpFile& f = bitmap("tesmora", 0x1101);
    ASSERT_EQ(f.error, "");
    constexpr Colour kCyan{9, 246, 251};
    int letters = 0;
    for (Colour c : f.pixels) {
        if (c == kBlack) continue;
        letters += c == kCyan;
        // Edge shades lie between the screen blue and the letter cyan.
        EXPECT_LE(c.r, kCyan.r);
        EXPECT_LE(c.g, kCyan.g);
        // Blue has a lower bound because the screen blue already has 232, while red and green rise
        // from near 0.
        EXPECT_GE(c.b, 232);
    }
    EXPECT_GE(letters, 30);
}

// Each readout window lies in a panel framed in cyan on the blue screen: going outwards
// from the window in any direction meets the cyan frame before the screen's edge.
TEST(AdfTransponderScreen, ReadoutWindowsAreFramedInCyan) {
    const BmpFile& f = bitmap("tesmora", 0x1600);
    ASSERT_EQ(f.error, "");
    constexpr Colour kCyan{9, 244, 251};
    const Box screen{128, 34, 393, 118};
    for (Box w : {Box{241, 41, 362, 64}, Box{241, 89, 362, 110}}) {
        // The walk starts at the middle of the window: 301,52 for the first.
        const int cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
        const struct {
            int dx, dy;
        } dirs[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : dirs) {
            int x = cx, y = cy;
            bool framed = false;
            // The position is tested before the pixel is read, so leaving the screen box ends the
            // walk with framed still false.
            while (screen.contains(x, y) && !framed) {
                framed = f.at(x, y) == kCyan;
                x += d.dx;
                y += d.dy;
            }
            EXPECT_TRUE(framed) << "window " << w.x0 << "," << w.y0 << " direction " << d.dx << "," << d.dy;
        }
    }
}

}  // namespace
}  // namespace arttest
