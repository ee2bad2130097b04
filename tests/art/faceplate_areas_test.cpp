// The painted areas of both faceplates sit exactly at their stated pixel ranges, in
// their stated colours.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/art/art_fixture.h"

namespace arttest {
namespace {

enum class Kind {
    filled,  // the box is mostly the colour, its corners exactly, the pixels diagonally outside not
    framed,  // every pixel of the box's outline is the colour, the pixels diagonally outside not
    ground,  // the box is at least that share of the colour; no edge of its own
};

// One expectation about a faceplate. The box is in pixels of the bitmap named by module and id,
// with both ends inclusive.
struct Area {
    const char* what;
    std::string_view module;
    unsigned id;
    Box box;
    Colour colour;
    Kind kind;
    // Fraction from 0 to 1 of the box's pixels that must match exactly. It is not read for framed
    // areas, whose rows carry 0.
    double min_share;
};

constexpr Colour kBlue{0, 3, 232}, kBandCyan{9, 247, 252}, kScreen{8, 8, 8};

// Some areas lie inside others, which limits the share the outer one can reach. ACT_NAV1_box has
// 107 x 60 = 6420 pixels, but NAV1_DME_band takes 105 x 20 = 2100 of them for another colour, so
// at most about 67% can be blue; the required 0.45 also leaves room for other content.
const Area kAreas[] = {
    {"ACT_COM1_box", "brevanolis", 0x3000, {95, 37, 201, 96}, kBlue, Kind::filled, 0.75},
    {"ACT_COM2_box", "brevanolis", 0x3000, {286, 37, 392, 96}, kBlue, Kind::filled, 0.75},
    {"COM1_STBY_band", "brevanolis", 0x3000, {95, 97, 201, 123}, kBandCyan, Kind::filled, 0.85},
    {"COM2_STBY_band", "brevanolis", 0x3000, {286, 97, 392, 123}, kBandCyan, Kind::filled, 0.85},
    {"ACT_NAV1_box", "brevanolis", 0x3000, {95, 183, 201, 242}, kBlue, Kind::filled, 0.45},
    {"ACT_NAV2_box", "brevanolis", 0x3000, {286, 183, 392, 242}, kBlue, Kind::filled, 0.45},
    {"NAV1_DME_band", "brevanolis", 0x3000, {96, 221, 200, 240}, kScreen, Kind::filled, 1.0},
    {"NAV2_DME_band", "brevanolis", 0x3000, {287, 221, 391, 240}, kScreen, Kind::filled, 1.0},
    {"NAV1_STBY_band", "brevanolis", 0x3000, {95, 243, 201, 269}, kBandCyan, Kind::filled, 0.85},
    {"NAV2_STBY_band", "brevanolis", 0x3000, {286, 243, 392, 269}, kBandCyan, Kind::filled, 0.85},
    {"CDI1_frame", "brevanolis", 0x3000, {96, 130, 200, 162}, kBlue, Kind::framed, 0},
    {"CDI2_frame", "brevanolis", 0x3000, {287, 130, 391, 162}, kBlue, Kind::framed, 0},
    {"HDG_label_box", "brevanolis", 0x3000, {224, 100, 260, 114}, kBlue, Kind::filled, 0.5},
    {"GS_MIN_frame", "brevanolis", 0x3000, {208, 182, 280, 223}, kBlue, Kind::framed, 0},
    {"GS_cell", "brevanolis", 0x3000, {237, 183, 279, 201}, kScreen, Kind::filled, 1.0},
    {"MIN_cell", "brevanolis", 0x3000, {237, 204, 279, 221}, kScreen, Kind::filled, 1.0},
    {"screen_black", "brevanolis", 0x3000, {91, 32, 397, 274}, kScreen, Kind::framed, 0},
    {"COM_lamp_ground", "brevanolis", 0x3000, {209, 44, 276, 68}, kScreen, Kind::ground, 1.0},
    {"NAV_lamp_ground", "brevanolis", 0x3000, {209, 236, 276, 260}, kScreen, Kind::ground, 1.0},
    {"lit_screen", "tesmora", 0x1600, {128, 34, 393, 118}, kBlue, Kind::filled, 0.5},
    {"ADF_window", "tesmora", 0x1600, {241, 41, 362, 64}, kScreen, Kind::filled, 1.0},
    {"XPNDR_window", "tesmora", 0x1600, {241, 89, 362, 110}, kScreen, Kind::filled, 1.0},
};

void PrintTo(const Area& a, std::ostream* os) { *os << a.module << ' ' << a.what; }

class FaceplateArea : public ::testing::TestWithParam<Area> {};

TEST_P(FaceplateArea, SitsAtItsPixelRangeInItsColour) {
    const Area& a = GetParam();
    const BmpFile& f = bitmap(a.module, a.id);
    ASSERT_EQ(f.error, "");
    const Box& b = a.box;
    // Pairs a corner with the step to its diagonal neighbour outside the box. For the box starting
    // at 95,37 the pixel 95,37 must have the colour and 94,36 must not, so a shift or growth by
    // one pixel shows up. The neighbour is read without a bounds check, so filled and framed boxes
    // must stay at least one pixel away from the bitmap's edge.
    const struct {
        int x, y, ox, oy;
    } corners[] = {{b.x0, b.y0, -1, -1}, {b.x1, b.y0, 1, -1}, {b.x0, b.y1, -1, 1}, {b.x1, b.y1, 1, 1}};
    for (const auto& c : corners) {
        // A ground area may continue in the same colour beyond its box, so neither corner test
        // applies to it.
        if (a.kind == Kind::ground) break;
        EXPECT_EQ(f.at(c.x, c.y), a.colour) << "corner " << c.x << "," << c.y;
        EXPECT_NE(f.at(c.x + c.ox, c.y + c.oy), a.colour) << "area reaches past " << c.x << "," << c.y;
    }
    if (a.kind == Kind::framed) {
        // Counts mismatches along all four sides and reports one total instead of a failure per
        // pixel. Corner pixels are visited twice, which does no harm because the only accepted
        // total is zero.
        int off = 0;
        for (int x = b.x0; x <= b.x1; ++x) off += !(f.at(x, b.y0) == a.colour) + !(f.at(x, b.y1) == a.colour);
        for (int y = b.y0; y <= b.y1; ++y) off += !(f.at(b.x0, y) == a.colour) + !(f.at(b.x1, y) == a.colour);
        EXPECT_EQ(off, 0) << "outline pixels in another colour";
        // The interior of a frame is left unchecked, since other things are drawn there.
        return;
    }
    int same = 0, total = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x, ++total) same += f.at(x, y) == a.colour;
    // A share of 1.0 accepts no stray pixel. HDG_label_box, with 37 x 15 = 555 pixels and a share
    // of 0.5, needs at least 278.
    EXPECT_GE(double(same) / total, a.min_share) << same << " of " << total << " pixels are " << to_string(a.colour);
}

INSTANTIATE_TEST_SUITE_P(Faceplates, FaceplateArea, ::testing::ValuesIn(kAreas),
                         [](const ::testing::TestParamInfo<Area>& i) {
                             return std::string(i.param.module) + "_" + i.param.what;
                         });

}  // namespace
}  // namespace arttest
