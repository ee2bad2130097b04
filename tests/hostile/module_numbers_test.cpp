// The module's own numbers at the ends of their range: hit-testing, slider placement and the
// text size stay defined and bounded.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "host/gauge/gauge_host.h"
#include "host/limits.h"
#include "host/render/frame_renderer.h"
#include "host/render/text_renderer.h"

namespace hostile {
namespace {

// One area, one point and the expected answer. An area covers x up to but not including x + width,
// and likewise for y: with x = -10 and width 30, 19 is the last column inside and 20 is already
// out.
struct HitCase {
    int32_t x, y, width, height;
    int32_t px, py;
    bool inside;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HitCase; without it a failing case is printed as raw bytes.
void PrintTo(const HitCase& c, std::ostream* out) {
    *out << "area " << c.x << "," << c.y << " " << c.width << "x" << c.height << " point " << c.px << "," << c.py;
}

class MouseHit : public ::testing::TestWithParam<HitCase> {};

TEST_P(MouseHit, SixtyFourBitEdges) {
    const HitCase& c = GetParam();
    host::MouseArea area{.kind = 2, .x = c.x, .y = c.y, .width = c.width, .height = c.height};
    EXPECT_EQ(area.contains(c.px, c.py), c.inside);
}

// The far edges here do not fit 32 bits or land exactly on their end. INT_MIN + INT_MAX is -1, so
// -2 is the last point inside, while INT_MAX - 5 + 100 passes the range and must still hold
// INT_MAX.
INSTANTIATE_TEST_SUITE_P(Table, MouseHit,
                         ::testing::Values(HitCase{INT_MIN, 0, 100, 100, 20, 85, false},
                                           HitCase{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 20, 85, false},
                                           HitCase{INT_MIN, INT_MIN, INT_MAX, INT_MAX, -2, -2, true},
                                           HitCase{INT_MAX - 5, 0, 100, 100, INT_MAX, 50, true},
                                           HitCase{0, 0, INT_MAX, 10, INT_MAX, 5, false},
                                           HitCase{-10, -10, 30, 30, 19, 19, true},
                                           HitCase{-10, -10, 30, 30, 20, 19, false}));

std::vector<uint8_t> solid_dib(int width, int height) {
    // Each row of a DIB is padded to a multiple of 4 bytes: a width of 5 gives 15, then 18, and
    // the mask leaves 16.
    std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<uint8_t> dib(40 + stride * static_cast<std::size_t>(height), 0x80);
    // Only the 40-byte header is cleared; the pixels keep 0x80. The fields not set below therefore
    // read as zero, which for the compression field means uncompressed.
    std::memset(dib.data(), 0, 40);
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    // Planes and bit count are 16-bit little-endian fields, so the low byte is enough after the
    // clearing.
    dib[12] = 1;
    dib[14] = 24;
    return dib;
}

TEST(SliderPlacement, PositionPastTheIntRangeIsANoteNotAnOverflow) {
    host::render::BitmapStore bitmaps([](uint32_t id) -> std::optional<std::vector<uint8_t>> {
        return id == 1 ? solid_dib(40, 30) : solid_dib(4, 4);
    });
    host::render::TextRenderer text;
    std::vector<host::ElementInfo> elements(2);
    elements[0].bitmap_id = 1;
    elements[1].kind = host::ElementKind::kSlider;
    elements[1].bitmap_id = 2;
    elements[1].x_scale = elements[1].y_scale = 1;
    for (int32_t x : {INT_MAX, INT_MIN}) {
        elements[1].x = x;
        std::vector<host::ElementView> views(2);
        // The result has the sign of x, so the offset pushes the position further out past the end
        // of the range instead of back into it.
        views[1].result = x > 0 ? 1000 : -1000;
        std::vector<host::render::RenderNote> notes;
        host::render::Image picture = host::render::render_frame(elements, views, bitmaps, text, &notes);
        EXPECT_EQ(picture.width, 40);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].what, "slider placed off the picture");
    }
}

TEST(TextSize, FontSizeStopsAtItsBound) {
    EXPECT_EQ(host::render::TextRenderer::pixel_size_for(20), 14);
    EXPECT_EQ(host::render::TextRenderer::pixel_size_for(729), host::limits::kFontPixels - 2);
    // The size is 0.7 of the argument, rounded: 20 gives 14, and 729 gives 510.3 and so 510, two
    // below the bound.
    EXPECT_EQ(host::render::TextRenderer::pixel_size_for(731), host::limits::kFontPixels);      // 511.7: at it
    EXPECT_EQ(host::render::TextRenderer::pixel_size_for(733), host::limits::kFontPixels);      // 513.1: one past
    EXPECT_EQ(host::render::TextRenderer::pixel_size_for(45000), host::limits::kFontPixels);
    EXPECT_EQ(host::render::TextRenderer::pixel_size_for(INT_MAX), host::limits::kFontPixels);
}

}  // namespace
}  // namespace hostile
