// Button and lamp icons are patches of their faceplate: image 0 repeats the faceplate
// under the icon pixel for pixel, and the other images change only the control itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "tests/art/art_fixture.h"

namespace arttest {
namespace {

// One button: image i has the id base + i, and its top left pixel belongs at x, y on the
// faceplate. Both that position and the control box are in faceplate coordinates, not icon
// coordinates.
struct Patch {
    const char* what;
    std::string_view module;
    unsigned faceplate;
    unsigned base;
    int images;
    int x, y;     // icon position on the faceplate
    Box control;  // the control's click area on the faceplate
    Colour lit;   // label colour of image 1
    // Rows with two images leave this at its default black, and it is read only when images is 3.
    Colour unlit; // label colour of image 2, where there is one
};

constexpr Colour kLightBlue{67, 208, 255}, kOnBlue{61, 202, 254}, kGrey{200, 202, 206}, kWhite{244, 244, 244};

// The DME1 row, for example, covers images 0x3400 to 0x3402. Its icon is 67 pixels wide and so
// spans columns 74 to 140, while the key itself spans columns 92 to 138 and rows 296 to 320.
const Patch kKeys[] = {
    {"ON", "brevanolis", 0x3000, 0x2300, 2, 356, 328, xywh(355, 327, 42, 28), kOnBlue, {}},
    {"DME1", "brevanolis", 0x3000, 0x3400, 3, 74, 293, xywh(92, 296, 47, 25), kLightBlue, kGrey},
    {"KNT1", "brevanolis", 0x3000, 0x3500, 3, 142, 293, xywh(156, 298, 44, 22), kLightBlue, kGrey},
    {"DME2", "brevanolis", 0x3000, 0x3600, 3, 285, 293, xywh(289, 298, 46, 20), kLightBlue, kGrey},
    {"KNT2", "brevanolis", 0x3000, 0x3700, 3, 351, 293, xywh(354, 295, 45, 22), kLightBlue, kGrey},
    {"ATC", "brevanolis", 0x3000, 0x3800, 3, 226, 295, xywh(226, 296, 34, 20), kLightBlue, kGrey},
    {"VFR", "tesmora", 0x1600, 0x1700, 3, 62, 102, xywh(72, 107, 27, 18), kLightBlue, kWhite},
    {"ON", "tesmora", 0x1600, 0x1800, 2, 362, 143, xywh(367, 147, 33, 21), kLightBlue, {}},
};

// A lamp has four images from base on: unlit, upper line, lower line, both lines. Its faceplate is
// fixed in the test, so no module is stored.
struct Lamp {
    const char* what;
    unsigned base;
    int x, y;
};
const Lamp kLamps[] = {{"COM_ACT", 0x2400, 209, 44}, {"NAV_ACT", 0x1500, 209, 236}};

// Compares channel by channel. The bytes are promoted to int before subtracting, so a negative
// difference does not wrap.
bool close_to(Colour a, Colour b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A tolerance of 0 counts exact matches.
int count_close(const BmpFile& f, Colour c, int tolerance) {
    int n = 0;
    for (Colour p : f.pixels) n += close_to(p, c, tolerance);
    return n;
}

// Mismatches between an image and the faceplate under it, and where they lie.
struct Diff {
    int count = 0;
    int outside = 0;  // of those, how many lie outside `allowed`
};
// x0, y0 is where the image's top left pixel lies on the plate, and allowed is in plate
// coordinates. The image must fit inside the plate from there, because at() does not check its
// bounds.
Diff diff_from_faceplate(const BmpFile& img, const BmpFile& plate, int x0, int y0, Box allowed) {
    Diff d;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (!(img.at(x, y) == plate.at(x0 + x, y0 + y))) {
                ++d.count;
                d.outside += !allowed.contains(x0 + x, y0 + y);
            }
    return d;
}

void PrintTo(const Patch& p, std::ostream* os) { *os << p.module << ' ' << p.what; }
void PrintTo(const Lamp& l, std::ostream* os) { *os << l.what; }

class KeyIcon : public ::testing::TestWithParam<Patch> {};

TEST_P(KeyIcon, ImageZeroIsTheFaceplateUnderTheIcon) {
    const Patch& k = GetParam();
    const BmpFile& plate = bitmap(k.module, k.faceplate);
    const BmpFile& img = bitmap(k.module, k.base);
    ASSERT_EQ(plate.error, "");
    ASSERT_EQ(img.error, "");
    // The box with its ends before its start contains no pixel. Only count matters here, so every
    // mismatch fails the test.
    EXPECT_EQ(diff_from_faceplate(img, plate, k.x, k.y, {0, 0, -1, -1}).count, 0);
}

TEST_P(KeyIcon, PressedImagesRedrawOnlyTheKeyWithItsLabelLitOrUnlit) {
    const Patch& k = GetParam();
    const BmpFile& plate = bitmap(k.module, k.faceplate);
    ASSERT_EQ(plate.error, "");
    // Changes may reach 4 pixels beyond the click area. The pixel count on the next line uses the
    // box before it is grown: for DME1 that is 47 x 25 = 2115, so more than 528 pixels must differ
    // from the faceplate.
    const Box area = k.control.grown(4);
    const int control_pixels = (k.control.x1 - k.control.x0 + 1) * (k.control.y1 - k.control.y0 + 1);
    for (int i = 1; i < k.images; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const BmpFile& img = bitmap(k.module, k.base + unsigned(i));
        ASSERT_EQ(img.error, "");
        const Diff d = diff_from_faceplate(img, plate, k.x, k.y, area);
        EXPECT_EQ(d.outside, 0) << "changes beyond the key";
        EXPECT_GT(d.count, control_pixels / 4) << "the key does not look pressed";
    }
    const BmpFile& up = bitmap(k.module, k.base);
    const BmpFile& lit = bitmap(k.module, k.base + 1);
    // Presence is tested with a narrow tolerance of 6 and absence with a wide one of 30, so a
    // label must be close to its colour while even a rough likeness fails where it should be
    // missing. At least 6 matching pixels are needed, so a stray one is not taken for a label.
    EXPECT_GE(count_close(lit, k.lit, 6), 6) << "no lit label in image 1";
    EXPECT_EQ(count_close(up, k.lit, 30), 0) << "lit colour in the raised image";
    if (k.images == 3) {
        const BmpFile& unlit = bitmap(k.module, k.base + 2);
        EXPECT_EQ(count_close(unlit, k.lit, 30), 0) << "lit colour in the unlit image";
        EXPECT_GE(count_close(unlit, k.unlit, 6), 6) << "no unlit label in image 2";
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, KeyIcon, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<Patch>& i) {
                             // The module is part of the name because both modules have a key
                             // called ON, and test names must be unique.
                             return std::string(i.param.module) + "_" + i.param.what;
                         });

class LampIcon : public ::testing::TestWithParam<Lamp> {};

TEST_P(LampIcon, ImagesLightTheUpperLineTheLowerLineOrBothOverTheFaceplate) {
    const Lamp& l = GetParam();
    const BmpFile& plate = bitmap("brevanolis", 0x3000);
    const BmpFile& empty = bitmap("brevanolis", l.base);
    const BmpFile& upper = bitmap("brevanolis", l.base + 1);
    const BmpFile& lower = bitmap("brevanolis", l.base + 2);
    const BmpFile& both = bitmap("brevanolis", l.base + 3);
    // All five files must have parsed before the comparisons below index their pixels.
    for (const BmpFile* f : {&plate, &empty, &upper, &lower, &both}) ASSERT_EQ(f->error, "");

    EXPECT_EQ(diff_from_faceplate(empty, plate, l.x, l.y, {0, 0, -1, -1}).count, 0);
    // The icon has 25 rows: 0 to 11 belong to the upper line and 13 to 24 to the lower. Row 12 is
    // in neither box, so a change there fails for both images. For COM_ACT the boxes cover
    // faceplate rows 44 to 55 and 57 to 68.
    const Box top{l.x, l.y, l.x + 67, l.y + 11}, bottom{l.x, l.y + 13, l.x + 67, l.y + 24};
    const Diff du = diff_from_faceplate(upper, plate, l.x, l.y, top);
    const Diff dl = diff_from_faceplate(lower, plate, l.x, l.y, bottom);
    EXPECT_GT(du.count, 40);
    EXPECT_EQ(du.outside, 0) << "image 1 lights more than the upper line";
    EXPECT_GT(dl.count, 40);
    EXPECT_EQ(dl.outside, 0) << "image 2 lights more than the lower line";
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 68; ++x) {
            // The combined image must be the upper image down to row 12 and the lower image from
            // row 13. Row 12 could come from either, as both must show the faceplate there.
            const Colour want = y <= 12 ? upper.at(x, y) : lower.at(x, y);
            ASSERT_EQ(both.at(x, y), want) << "image 3 is not both lines, at " << x << "," << y;
        }
    constexpr Colour kLetters{9, 248, 253};
    EXPECT_GE(count_close(upper, kLetters, 0), 20);
    EXPECT_GE(count_close(lower, kLetters, 0), 20);

    // A few dark green and magenta pixels fringe the letters, and only the letters.
    constexpr Colour kGreen{0, 8, 0}, kMagenta{8, 0, 8}, kScreen{8, 8, 8};
    for (const BmpFile* image : {&upper, &lower, &both}) {
        int green = 0, magenta = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 68; ++x) {
                const Colour c = image->at(x, y);
                if (!(c == kGreen || c == kMagenta)) continue;
                (c == kGreen ? green : magenta) += 1;
                // Looks at the 3 x 3 block around the fringe pixel, cut off at the image edges. A
                // letter pixel is any colour other than the screen and the two fringe colours, so
                // the fringe pixel itself, or a neighbouring one, does not count as a letter.
                bool touches_letter = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= 68 || ny >= 25) continue;
                        Colour n = image->at(nx, ny);
                        touches_letter |= !(n == kScreen || n == kGreen || n == kMagenta);
                    }
                EXPECT_TRUE(touches_letter) << "fringe pixel away from the letters at " << x << "," << y;
            }
        // Both fringe colours must occur in each lit image, with at most 40 such pixels together.
        EXPECT_GE(green, 1);
        EXPECT_GE(magenta, 1);
        EXPECT_LE(green + magenta, 40) << "more than a few";
    }
    // The unlit image has no letters, so it must have no fringe either.
    EXPECT_EQ(count_close(empty, kGreen, 0) + count_close(empty, kMagenta, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Lamps, LampIcon, ::testing::ValuesIn(kLamps),
                         [](const ::testing::TestParamInfo<Lamp>& i) { return std::string(i.param.what); });

// Where two button bitmaps overlap, the later one covers the earlier; both must then
// show the faceplate there in every image, or a pressed button would lose an edge.
TEST(ButtonOverlap, OverlappingButtonImagesShowTheFaceplateInTheSharedPixels) {
    // Counts comparisons, not distinct pixels: a shared pixel is counted once for each image of
    // both buttons. It guards against a test that passes because it compared nothing.
    int shared = 0;
    for (const auto& a : kKeys)
        for (const auto& b : kKeys) {
            // Comparing addresses within the one array takes each pair once and skips a button
            // paired with itself. Buttons of different modules sit on different faceplates, so
            // their positions are unrelated.
            if (&a >= &b || a.module != b.module) continue;
            const BmpFile& fa = bitmap(a.module, a.base);
            const BmpFile& fb = bitmap(b.module, b.base);
            ASSERT_EQ(fa.error, "");
            ASSERT_EQ(fb.error, "");
            // Intersection of the two icon rectangles, in faceplate coordinates. DME2 spans
            // columns 285 to 352 and KNT2 starts at 351, so they share columns 351 and 352 on rows
            // 293 to 328. DME1 ends at column 140 and KNT1 starts at 142, which gives a start
            // beyond the end and is skipped.
            const Box overlap{std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.x + fa.width, b.x + fb.width) - 1,
                              std::min(a.y + fa.height, b.y + fb.height) - 1};
            if (overlap.x0 > overlap.x1 || overlap.y0 > overlap.y1) continue;
            SCOPED_TRACE(std::string(a.what) + " and " + b.what);
            const BmpFile& plate = bitmap(a.module, a.faceplate);
            for (const Patch* p : {&a, &b})
                for (int i = 0; i < p->images; ++i) {
                    // The overlap was measured on image 0, so the other images of a button must
                    // have the same size for these reads to stay in range.
                    const BmpFile& img = bitmap(p->module, p->base + unsigned(i));
                    for (int y = overlap.y0; y <= overlap.y1; ++y)
                        for (int x = overlap.x0; x <= overlap.x1; ++x, ++shared)
                            ASSERT_EQ(img.at(x - p->x, y - p->y), plate.at(x, y))
                                << p->what << " image " << i << " at " << x << "," << y;
                }
        }
    EXPECT_GT(shared, 0) << "the layout has overlapping buttons; none were found";
}

}  // namespace
}  // namespace arttest
