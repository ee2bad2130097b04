// The frame renderer on hand-built element chains and bitmaps: transparency, icon images,
// hidden bits, slider offsets, text and the picture's size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "frame/host_records.h"
#include "host/render/dib.h"
#include "host/render/frame_renderer.h"
#include "host/render/text_sight.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using host::ElementInfo;
using host::ElementKind;
using host::ElementView;
using host::HostError;
using host::render::BitmapStore;
using host::render::Rect;
using host::render::RenderNote;
using host::render::TextRenderer;

constexpr uint32_t kHidden = frame::kHiddenBit;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The background is grey because pure black counts as transparent, and because drawn pixels can
// then be told from untouched ones.
const Rgb kGrey{100, 100, 100}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// A gauge of hand-built elements and bitmaps, drawn by the renderer.
class FakeGauge {
public:
    // Element 0 is always the 40×30 background, so the elements a test adds start at index 1 and
    // its view lists start with an empty `{}`.
    FakeGauge() { add_bitmap(0x100, solid(40, 30, kGrey)); elements.push_back(static_image(0x100, 0, 0)); }

    // Adding an id again replaces its bitmap.
    void add_bitmap(uint32_t id, const Image& image, int bits = 24) { dibs[id] = make_dib(image, bits); }

    static ElementInfo static_image(int32_t id, int32_t x, int32_t y) {
        ElementInfo e;
        e.kind = ElementKind::kStaticImage;
        e.bitmap_id = id;
        e.x = x;
        e.y = y;
        return e;
    }
    // Image n of an icon is the bitmap with id `id + n`, so the images a test adds must have
    // consecutive ids.
    static ElementInfo icon(int32_t id, uint32_t count, int32_t x, int32_t y) {
        ElementInfo e = static_image(id, x, y);
        e.kind = ElementKind::kIcon;
        e.image_count = count;
        return e;
    }
    static ElementInfo slider(int32_t id, int32_t x, int32_t y, double x_scale, double y_scale) {
        ElementInfo e = static_image(id, x, y);
        e.kind = ElementKind::kSlider;
        e.x_scale = x_scale;
        e.y_scale = y_scale;
        return e;
    }
    // A string has no bitmap, hence -1. The colour keeps red in its lowest byte: 0x000000FF is red
    // and 0x0000FF00 is green.
    static ElementInfo string(Rect box, uint32_t colour, int32_t weight) {
        ElementInfo e = static_image(-1, box.x, box.y);
        e.kind = ElementKind::kString;
        e.box_width = box.width;
        e.box_height = box.height;
        e.text_colour = colour;
        e.font_weight = weight;
        return e;
    }

    // `views` default to shown, result 0, for every element not given.
    Image render(std::vector<ElementView> views = {}) {
        // Tests may pass fewer views than elements, but render_frame demands one for each; the
        // rest are filled with defaults.
        views.resize(elements.size());
        // Or'ed in rather than assigned, so that a hidden bit set by the test survives.
        for (auto& v : views) v.image_flags |= 0x83;
        // A new store for each call, so bitmaps changed between two renders are not served from an
        // earlier decode. An unknown id gives nullopt, meaning there is no such bitmap.
        BitmapStore store([this](uint32_t id) -> std::optional<std::vector<uint8_t>> {
            auto it = dibs.find(id);
            if (it == dibs.end()) return std::nullopt;
            return it->second;
        });
        // `notes` therefore describes the latest render only.
        notes.clear();
        return host::render::render_frame(elements, views, store, text(), &notes);
    }

    // Built on first use and shared by all tests. It is static, so tests that call render_frame
    // directly can use it without a gauge.
    static const TextRenderer& text() {
        static TextRenderer renderer;
        return renderer;
    }

    std::vector<ElementInfo> elements;
    std::map<uint32_t, std::vector<uint8_t>> dibs;
    std::vector<RenderNote> notes;
};

// `y` matters only to sliders, which move along two axes; icons select their image by `value`
// alone.
ElementView result(double value, double y = 0) {
    ElementView v;
    v.result = value;
    v.y_result = y;
    return v;
}

ElementView text_view(const std::string& text, uint32_t flags = 0) {
    ElementView v;
    v.text = text;
    v.image_flags = flags;
    return v;
}

TEST(Render, PictureIsTheBackgroundsSizeAndPixels) {
    FakeGauge g;
    Image picture = g.render();
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 30);
    EXPECT_EQ(count_colour(picture, kGrey, picture.bounds()), 40 * 30);
}

TEST(Render, WithoutABackgroundBitmapThereIsNoPicture) {
    FakeGauge missing;
    missing.dibs.clear();
    EXPECT_THROW(missing.render(), HostError);
    FakeGauge not_static;
    // The bitmap 0x100 still exists here: it is the kind of the first element that disqualifies it
    // as a background.
    not_static.elements[0] = FakeGauge::icon(0x100, 1, 0, 0);
    EXPECT_THROW(not_static.render(), HostError);
}

TEST(Render, MalformedBitmapIsAHostErrorNamingItsId) {
    FakeGauge g;
    // 50 bytes keep the whole 40-byte header but only 10 bytes of pixels, so the damage shows when
    // the picture is decoded, and the error must name the bitmap.
    g.dibs[0x100].resize(50);
    try {
        g.render();
        FAIL();
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("0x100"), std::string::npos) << e.what();
    }
}

TEST(Render, PureBlackIsNotDrawnButNearBlackIs) {
    // With a palette or without, transparency depends on the decoded colour being exactly (0, 0,
    // 0), not on a palette index or on being nearly dark.
    for (int bits : {4, 8, 24}) {
        FakeGauge g;
        Image overlay = solid(4, 1, kBlack);
        overlay.at(1, 0) = Rgb{1, 0, 0};
        overlay.at(2, 0) = Rgb{8, 8, 8};
        overlay.at(3, 0) = Rgb{0, 0, 1};
        g.add_bitmap(0x200, overlay, bits);
        g.elements.push_back(FakeGauge::static_image(0x200, 10, 5));
        Image p = g.render();
        EXPECT_EQ(p.at(10, 5), kGrey) << bits << " bpp";
        EXPECT_EQ(p.at(11, 5), (Rgb{1, 0, 0})) << bits << " bpp";
        EXPECT_EQ(p.at(12, 5), (Rgb{8, 8, 8})) << bits << " bpp";
        EXPECT_EQ(p.at(13, 5), (Rgb{0, 0, 1})) << bits << " bpp";
    }
}

TEST(Render, ElementsDrawInChainOrderAndClipToThePicture) {
    FakeGauge g;
    g.add_bitmap(0x200, solid(10, 10, kRed));
    g.add_bitmap(0x201, solid(10, 10, kBlue));
    // Of the 10×10 square only 5×5 pixels fit in the 40×30 picture. The blue one at (38, 28) then
    // covers the last 2×2 of them, which shows that later elements draw on top.
    g.elements.push_back(FakeGauge::static_image(0x200, 35, 25));  // runs off the bottom right
    g.elements.push_back(FakeGauge::static_image(0x201, 38, 28));
    // Clipping must also skip the source's first rows and columns: only picture pixels 0 to 4 are
    // covered, so (5, 5) stays grey.
    g.elements.push_back(FakeGauge::static_image(0x201, -5, -5));  // off the top left
    Image p = g.render();
    EXPECT_EQ(p.at(35, 25), kRed);
    EXPECT_EQ(p.at(37, 27), kRed);
    EXPECT_EQ(p.at(38, 28), kBlue);
    EXPECT_EQ(p.at(39, 29), kBlue);
    EXPECT_EQ(p.at(4, 4), kBlue);
    EXPECT_EQ(p.at(5, 5), kGrey);
}

struct IconCase {
    double result;
    std::optional<Rgb> shown;  // nullopt: nothing drawn
};

class RenderIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(RenderIcon, ResultTruncatedSelectsTheImage) {
    FakeGauge g;
    g.add_bitmap(0x300, solid(3, 3, kRed));
    g.add_bitmap(0x301, solid(3, 3, kGreen));
    g.add_bitmap(0x302, solid(3, 3, kBlue));
    // The bitmap exists on purpose: a result of 3 must be refused because of the declared count,
    // not because the bitmap cannot be found.
    g.add_bitmap(0x303, solid(3, 3, {9, 9, 9}));  // beyond the declared count of 3
    g.elements.push_back(FakeGauge::icon(0x300, 3, 20, 10));
    Image p = g.render({{}, result(GetParam().result)});
    EXPECT_EQ(p.at(21, 11), GetParam().shown.value_or(kGrey));
    // An icon that is not drawn leaves exactly one note, so a skipped element can be noticed.
    EXPECT_EQ(g.notes.size(), GetParam().shown ? 0u : 1u);
}

// Truncation goes towards zero: 1.99 selects image 1 and -0.5 selects image 0, while -1 is out of
// range. NaN and 1e300 fit no integer, and converting them would be undefined in C++, so the range
// has to be checked on the double.
INSTANTIATE_TEST_SUITE_P(Results, RenderIcon,
                         ::testing::Values(IconCase{0, kRed}, IconCase{1, kGreen}, IconCase{1.99, kGreen},
                                           IconCase{2, kBlue}, IconCase{-0.5, kRed}, IconCase{3, std::nullopt},
                                           IconCase{-1, std::nullopt}, IconCase{kNaN, std::nullopt},
                                           IconCase{1e300, std::nullopt}));

TEST(Render, IconWithAMissingImageIsSkippedWithANote) {
    FakeGauge g;
    g.add_bitmap(0x300, solid(3, 3, kRed));
    // Two images are declared but only 0x300 exists. Result 1 is within the count, so the missing
    // bitmap 0x301 is what stops the drawing.
    g.elements.push_back(FakeGauge::icon(0x300, 2, 20, 10));
    Image p = g.render({{}, result(1)});
    EXPECT_EQ(p.at(21, 11), kGrey);
    ASSERT_EQ(g.notes.size(), 1u);
    // The note carries the index in the chain, where the background is 0.
    EXPECT_EQ(g.notes[0].element, 1u);
    EXPECT_NE(g.notes[0].what.find("0x301"), std::string::npos) << g.notes[0].what;
}

TEST(Render, HiddenElementsAreNotDrawnWhateverTheirKind) {
    FakeGauge g;
    g.add_bitmap(0x200, solid(4, 4, kRed));
    g.elements.push_back(FakeGauge::static_image(0x200, 0, 0));
    g.elements.push_back(FakeGauge::icon(0x200, 1, 5, 0));
    g.elements.push_back(FakeGauge::slider(0x200, 10, 0, 1, 1));
    g.elements.push_back(FakeGauge::string(Rect{0, 10, 40, 20}, 0x0000FF00, 400));
    std::vector<ElementView> shown(5), hidden(5);
    shown[4].text = hidden[4].text = "888";
    // Starts at 1 so that the background stays shown and the picture keeps its size.
    for (std::size_t i = 1; i < 5; ++i) hidden[i].image_flags = kHidden;
    Image on = g.render(shown);
    Image off = g.render(hidden);
    EXPECT_EQ(on.at(0, 0), kRed);
    EXPECT_EQ(on.at(5, 0), kRed);
    EXPECT_EQ(on.at(10, 0), kRed);
    EXPECT_GT(count_colour(on, kGreen, on.bounds()), 0);
    EXPECT_EQ(count_colour(off, kGrey, off.bounds()), 40 * 30);
    // Only the hidden bit counts: other flag bits leave an element shown.
    hidden[2].image_flags = 0xBFFFFFFF;
    // 0xBFFFFFFF has each bit set except 0x40000000, and element 2, the icon, is drawn again while
    // the others stay hidden.
    Image icon_only = g.render(hidden);
    EXPECT_EQ(icon_only.at(5, 0), kRed);
    EXPECT_EQ(icon_only.at(0, 0), kGrey);
}

// The two axes are independent, each with its own result and scale. `offset` is the expected shift
// in pixels from the slider's base position.
struct SliderCase {
    double x_result, x_scale, y_result, y_scale;
    std::optional<std::pair<int, int>> offset;  // nullopt: not drawn
};

class RenderSlider : public ::testing::TestWithParam<SliderCase> {};

TEST_P(RenderSlider, OffsetIsResultTimesScaleRoundedToTheNearestPixel) {
    FakeGauge g;
    // Replacing the background bitmap also sets the picture's size. 200×60 leaves room for shifts
    // of 45 pixels sideways and 12 upwards.
    g.dibs[0x100] = make_dib(solid(200, 60, kGrey), 24);
    Image marker = solid(3, 3, kBlack);
    // The rest of the marker is black and thus transparent, so exactly one red pixel marks where
    // the slider landed.
    marker.at(1, 1) = kRed;  // one drawn pixel, its centre
    g.add_bitmap(0x400, marker, 8);
    // The corner at (99, 29) puts the marker's centre at (100, 30), the base that the check below
    // adds the offset to.
    g.elements.push_back(FakeGauge::slider(0x400, 99, 29, GetParam().x_scale, GetParam().y_scale));
    const SliderCase& c = GetParam();
    Image p = g.render({{}, result(c.x_result, c.y_result)});
    if (!c.offset) {
        // An unusable position means nothing is drawn at all and one note is left; the marker does
        // not fall back to its base position.
        EXPECT_EQ(count_colour(p, kRed, p.bounds()), 0);
        EXPECT_EQ(g.notes.size(), 1u);
        return;
    }
    EXPECT_EQ(count_colour(p, kRed, p.bounds()), 1);
    EXPECT_EQ(p.at(100 + c.offset->first, 30 + c.offset->second), kRed);
}

constexpr double kCdiScale = 0.358267716535433;  // 45.5 pixels per 127 units

// 10 × 0.25 = 2.5 gives 3 and -2.5 gives -3, while 2.4 gives 2. NaN × 0 is still NaN, so an axis
// with scale 0 must be left out before multiplying, or the slider at offset 5 would vanish. 1e300
// × 1e10 overflows to infinity, which is refused like NaN.
INSTANTIATE_TEST_SUITE_P(
    Offsets, RenderSlider,
    ::testing::Values(SliderCase{0, kCdiScale, 0, 0, std::pair{0, 0}},
                      // 127 × the scale is 45.49999999999999 in doubles: 45 pixels, not 46.
                      SliderCase{127, kCdiScale, 0, 0, std::pair{45, 0}},
                      SliderCase{-127, kCdiScale, 0, 0, std::pair{-45, 0}},
                      SliderCase{10, 0.25, -10, 0.25, std::pair{3, -3}},  // halves round away from 0
                      SliderCase{10, 0.24, 0, 0, std::pair{2, 0}},           // 2.4
                      SliderCase{10, 0.26, 0, 0, std::pair{3, 0}},           // 2.6
                      SliderCase{-10, 0.26, 0, 0, std::pair{-3, 0}},
                      SliderCase{4, 1, -6, 2, std::pair{4, -12}},
                      SliderCase{5, 1, kNaN, 0, std::pair{5, 0}},  // an unscaled axis stays put
                      SliderCase{kNaN, 1, 0, 0, std::nullopt},
                      SliderCase{1e300, 1e10, 0, 0, std::nullopt}));

TEST(Render, TextIsDrawnInItsColourInsideItsBox) {
    FakeGauge g;
    g.dibs[0x100] = make_dib(solid(120, 40, kGrey), 24);
    Rect box{10, 7, 100, 26};
    g.elements.push_back(FakeGauge::string(box, 0x00FDF809, 600));
    Image p = g.render({{}, text_view("118.50")});
    // The declared 0x00FDF809 read from its lowest byte: red 0x09 = 9, green 0xF8 = 248, blue 0xFD
    // = 253.
    Rgb cyan{9, 248, 253};
    EXPECT_GT(count_colour(p, cyan, box), 40) << "fully covered glyph pixels in the declared colour";
    // With `false`, count_colour counts the pixels outside the box. All of them must still be
    // grey: 4800 minus the box's 2600.
    EXPECT_EQ(count_colour(p, kGrey, box, false), 120 * 40 - box.width * box.height) << "nothing outside the box";
    // Left-aligned at the box's left edge, vertically centred.
    int min_x = p.width, min_y = p.height, max_y = -1;
    // Finds the left edge and the first and last rows of the ink, counting every pixel that
    // differs from the background, blended ones included.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!(p.at(x, y) == kGrey)) {
                min_x = std::min(min_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
    EXPECT_GE(min_x, box.x);
    EXPECT_LE(min_x, box.x + 3);
    // The blank rows above and below the ink within the box. They may differ by up to 4, so the
    // text need not be centred to the pixel.
    int above = min_y - box.y, below = box.y + box.height - 1 - max_y;
    EXPECT_LE(std::abs(above - below), 4) << "ink rows " << min_y << "-" << max_y;
    EXPECT_GE(max_y - min_y + 1, 12) << "digits about half the box height";
    EXPECT_LE(max_y - min_y + 1, 16) << "digits about half the box height";
}

TEST(Render, TextIsClippedToItsBoxAndThePicture) {
    FakeGauge g;
    g.dibs[0x100] = make_dib(solid(60, 40, kGrey), 24);
    Rect narrow{5, 5, 20, 26};
    g.elements.push_back(FakeGauge::string(narrow, 0x000000FF, 400));
    // The box runs to x = 250 and y = 46 in a 60×40 picture, so only 10×20 pixels of it can be
    // drawn.
    g.elements.push_back(FakeGauge::string(Rect{50, 20, 200, 26}, 0x0000FF00, 400));  // past both edges
    Image p = g.render({{}, text_view("8888888888"), text_view("8888888888")});
    EXPECT_GT(count_colour(p, kRed, narrow), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            bool inked = !(p.at(x, y) == kGrey);
            // Ink outside the narrow box may only belong to the second text, and only in the
            // visible part of that text's box.
            if (inked && !narrow.contains(x, y)) {
                EXPECT_TRUE(Rect(50, 20, 10, 20).contains(x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(count_colour(p, kGreen, Rect{50, 20, 10, 20}), 0);
}

TEST(Render, WeightSixHundredAndAboveIsBold) {
    // Measures ink as brightness added to the grey. The text is white, so a fully covered pixel
    // adds 155 and a partly covered one adds less, which makes thicker strokes show as a larger
    // sum.
    auto ink = [](int32_t weight) {
        FakeGauge g;
        g.dibs[0x100] = make_dib(solid(120, 40, kGrey), 24);
        g.elements.push_back(FakeGauge::string(Rect{0, 0, 120, 26}, 0x00FFFFFF, weight));
        Image p = g.render({{}, text_view("124.35")});
        int sum = 0;
        for (const Rgb& px : p.pixels) sum += px.r - kGrey.r;
        return sum;
    };
    int regular = ink(400);
    EXPECT_EQ(ink(300), regular);
    EXPECT_EQ(ink(599), regular);
    // Bold has to add more than a tenth, so a trivial difference does not pass. The equalities
    // around this line show there are just two weights, with the switch between 599 and 600.
    EXPECT_GT(ink(600), regular * 11 / 10);
    EXPECT_EQ(ink(700), ink(600));
}

TEST(Render, EmptyTextOrEmptyBoxDrawsNothing) {
    FakeGauge g;
    g.elements.push_back(FakeGauge::string(Rect{0, 0, 40, 26}, 0x000000FF, 400));
    // Zero width here and a negative height below: neither box has any area, so the text must be
    // skipped without an error.
    g.elements.push_back(FakeGauge::string(Rect{0, 0, 0, 26}, 0x000000FF, 400));
    g.elements.push_back(FakeGauge::string(Rect{0, 0, 40, -3}, 0x000000FF, 400));
    Image p = g.render({{}, text_view(""), text_view("888"), text_view("888")});
    EXPECT_EQ(count_colour(p, kGrey, p.bounds()), 40 * 30);
}

TEST(Render, AViewPerElementIsRequired) {
    FakeGauge g;
    g.elements.push_back(FakeGauge::static_image(0x100, 0, 0));
    BitmapStore store([&g](uint32_t id) { return std::optional(g.dibs.at(id)); });
    // Two elements but one view: the mismatch is refused rather than the missing view being
    // assumed.
    EXPECT_THROW(host::render::render_frame(g.elements, std::vector<ElementView>(1), store, FakeGauge::text()),
                 HostError);
    // An empty chain has matching counts, yet still no background to take the size from.
    EXPECT_THROW(host::render::render_frame({}, {}, store, FakeGauge::text()), HostError);
}

// Which texts a person can read: a mask drawn after a text hides it when most of the text's box
// is under its opaque pixels; a text drawn after the mask, or mostly clear of it, stays in sight.
TEST(Render, TextsInSightAreThoseNoLaterImageMostlyCovers) {
    FakeGauge g;  // 40 x 30
    g.add_bitmap(0x300, solid(40, 30, kBlack));             // mask image 0: all transparent (screen lit)
    g.add_bitmap(0x301, solid(40, 30, Rgb{5, 5, 5}));       // mask image 1: opaque (screen dark)
    // The badge covers 10 of the 30 columns of text 2, too little to hide it. That is why text 2
    // is expected in sight whenever the mask is clear.
    g.add_bitmap(0x400, solid(10, 10, kRed));               // a badge over a third of one text box
    g.elements.push_back(FakeGauge::string(Rect{5, 5, 30, 10}, 0xFFFFFF, 400));   // 1
    g.elements.push_back(FakeGauge::string(Rect{5, 18, 30, 10}, 0xFFFFFF, 400));  // 2
    g.elements.push_back(FakeGauge::icon(0x400, 1, 5, 18));                        // 3
    g.elements.push_back(FakeGauge::icon(0x300, 2, 0, 0));                         // 4: the mask
    g.elements.push_back(FakeGauge::string(Rect{0, 0, 40, 5}, 0xFFFFFF, 400));    // 5: drawn over the mask
    // Builds the views by hand, with text 1 and the mask as the only elements whose flags vary,
    // and returns the answers for elements 1, 2 and 5, the three texts.
    auto in_sight = [&g](double mask, uint32_t mask_flags, std::vector<std::string> texts, uint32_t text1_flags) {
        std::vector<ElementView> views(g.elements.size());
        views[1] = text_view(texts[0], text1_flags);
        views[2] = text_view(texts[1]);
        views[4] = result(mask);
        views[4].image_flags = mask_flags;
        views[5] = text_view(texts[2]);
        // A new store each time, and nullopt for an unknown id, as in FakeGauge::render.
        BitmapStore store([&g](uint32_t id) -> std::optional<std::vector<uint8_t>> {
            auto it = g.dibs.find(id);
            if (it == g.dibs.end()) return std::nullopt;
            return it->second;
        });
        // The result is indexed by element, images included, so the texts have to be picked out by
        // their place in the chain.
        std::vector<bool> all = host::render::texts_in_sight(g.elements, views, store);
        return std::vector<bool>{all[1], all[2], all[5]};
    };
    const std::vector<std::string> texts{"118.00", "7000", "TOP"};
    using V = std::vector<bool>;
    EXPECT_EQ(in_sight(0, 0, texts, 0), (V{true, true, true})) << "lit screen";
    // Mask image 1 covers the whole 40×30 picture. Text 5 comes later in the chain, so it is drawn
    // over the mask and stays readable.
    EXPECT_EQ(in_sight(1, 0, texts, 0), (V{false, false, true})) << "dark screen";
    EXPECT_EQ(in_sight(1, kHidden, texts, 0), (V{true, true, true})) << "mask hidden";
    // Result 9 is beyond the mask's two images. An icon that draws nothing must not count as
    // covering anything either.
    EXPECT_EQ(in_sight(9, 0, texts, 0), (V{true, true, true})) << "mask image out of range draws nothing";
    EXPECT_EQ(in_sight(0, 0, texts, kHidden), (V{false, true, true})) << "a hidden text";
    // Nothing covers text 1 here, but an empty text has nothing to read and so is not in sight.
    EXPECT_EQ(in_sight(0, 0, {"", "7000", "TOP"}, 0), (V{false, true, true})) << "an empty text";
}

}  // namespace
}  // namespace tool_tests
