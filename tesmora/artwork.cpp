// Artwork of the TESMORA ADF/transponder unit: the 418 x 180 faceplate, the button
// patches, the ACT lamp and the seven self-test screen images.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "art/artwork.h"
#include "art/palette.h"
#include "tesmora/bitmap_ids.h"

namespace art {

namespace {

namespace bitmap = tesmora::bitmap;

constexpr int kWidth = 418, kHeight = 180;

namespace c {
constexpr Rgb screen_blue{0, 3, 232};
constexpr Rgb frame_cyan{9, 244, 251};
constexpr Rgb window{8, 8, 8};
constexpr Rgb act_cyan{9, 246, 251};
constexpr Rgb lit_blue{67, 208, 255};
constexpr Rgb unlit_grey{42, 42, 42};
}  // namespace c

// Corners are inclusive: 125 to 395 by 31 to 121 makes 271 x 91, the size of the selftest_screen
// bitmap.
constexpr Box kScreenWell{125, 31, 395, 121};  // near-black surround the self-test covers
constexpr Box kScreen{128, 34, 393, 118};      // the lit blue screen

struct Panel {
    std::string_view caption;
    Box frame;
    Box caption_box;
    Box window;
};
constexpr Panel kPanels[] = {
    {"ADF", {164, 37, 388, 68}, {166, 39, 238, 66}, {241, 41, 362, 64}},
    {"XPNDR", {164, 85, 388, 114}, {166, 87, 238, 112}, {241, 89, 362, 110}},
};

struct Point {
    int x, y;
};
constexpr Point kScrews[] = {{7, 7}, {410, 7}, {7, 172}, {410, 172}};

const KeyLook kWhiteKey{colour::key_white, 10, 2};
const KeyLook kSmallKey{colour::key_white, 9, 2};

// Keys that only appear on the faceplate.
struct PlainKey {
    Box face;
    std::string_view label;
};
constexpr PlainKey kPlainKeys[] = {
    {{76, 20, 110, 34}, "ADF"},
    {{76, 46, 110, 60}, "BFO"},
    {{14, 75, 37, 89}, "S1/1"},
    {{48, 75, 71, 89}, "S2/2"},
    {{79, 75, 102, 89}, "S3/3"},
};

// The bottom row, keys 0 to 7 on a 30.25-pixel pitch; 1 to 4 carry a caret.
constexpr int kRowTop = 156, kRowBottom = 167;
// Each key is rounded from its own exact centre, so the quarter pixels do not add up along the
// row: key 0 starts at x 98, key 1 at 128, key 7 at 309.
Box row_key(int i) {
    const double cx = 108.5 + 30.25 * i;
    const int x0 = int(std::lround(cx - 11.0));
    return {x0, kRowTop, x0 + 21, kRowBottom};
}

// The keys that change their look. tesmora_artwork makes extra images for each, and draw_faceplate
// finds the one to alter by its id.
const std::array<KeyDef, 2> kKeys = {{
    {bitmap::vfr_button, "VFR", {72, 107, 98, 124}, xywh(62, 102, 40, 48), kWhiteKey},
    {bitmap::on_button, "ON", {368, 148, 398, 166}, xywh(362, 143, 55, 36), KeyLook{colour::key_white, 11, 2}},
}};

// Transponder mode knob and its positions (degrees clockwise from up).
constexpr double kModeX = 46.5, kModeY = 140.5, kModeR = 17.0;
struct ModeMark {
    std::string_view text;
    double angle;
};
constexpr ModeMark kModes[] = {{"OFF", -115}, {"SBY", -60}, {"TEST", 0}, {"ON", 80}};

// Draws a tick and a label for each position, then the knob itself, turned to the first entry,
// OFF.
void draw_mode_knob(Canvas& cv, const Fonts& f) {
    const TextStyle s{8, Weight::bold, colour::engraving, 0};
    for (const auto& m : kModes) {
        // The unit vector towards the mark. y grows downwards, hence the minus: 0 degrees gives
        // (0, -1), straight up, and 80 degrees about (0.98, -0.17).
        const double a = m.angle * std::numbers::pi / 180.0, ux = std::sin(a), uy = -std::cos(a);
        // The box reaches some 25 pixels from the centre, enough for a tick that ends at 21.5.
        paint(cv, {int(kModeX - 25), int(kModeY - 25), int(kModeX + 25), int(kModeY + 25)},
              [=](double x, double y) -> std::optional<Sample> {
                  double dx = x - kModeX, dy = y - kModeY;
                  // The pixel's offset is split into its distance along the mark's direction and
                  // its distance to the side. The tick is what lies 19 to 21.5 pixels out and at
                  // most 0.6 to either side; on the far side of the knob, along is negative and
                  // fails.
                  double along = dx * ux + dy * uy, across = std::abs(dx * uy - dy * ux);
                  if (along < kModeR + 2.0 || along > kModeR + 4.5 || across > 0.6) return std::nullopt;
                  return Sample{to_f(colour::engraving)};
              });
        // The label's near edge keeps a gap from the tick, whichever way it points.
        Mask mk = f.render(m.text, s.size, s.weight);
        // Half the label's extent in the mark's direction is added to the radius. For TEST,
        // straight up, that is half its height, so its lower edge stays 24.5 pixels from the
        // centre, 3 beyond the tick.
        const double r = kModeR + 7.5 + std::abs(ux) * mk.width / 2.0 + std::abs(uy) * mk.height / 2.0;
        const int x = int(std::lround(kModeX + r * ux - mk.width / 2.0));
        const int y = int(std::lround(kModeY + r * uy - mk.height / 2.0));
        draw_mask(cv, mk, x, y, to_f(s.colour));
    }
    selector_knob(cv, kModeX, kModeY, kModeR, kModes[0].angle);
    text_centred(cv, f, "XPDR", {20, 95, 72, 104}, TextStyle{9, Weight::bold, colour::engraving, 1});
}

// Paints from back to front, so a later step covers an earlier one and the order matters. Without
// an override every key is raised; with one, only the key of that id differs.
Canvas draw_faceplate(const Fonts& f, const std::optional<KeyOverride>& change) {
    Canvas cv(kWidth, kHeight);
    // The clip has to be set before the first drawing call, or the plate would be painted outside
    // it.
    if (change) {  // only the key's surroundings are used from a variant
        for (const auto& k : kKeys)
            if (k.id == change->id) cv.set_clip(k.face.grown(kKeyMargin));
    }
    panel_plate(cv);
    for (Point s : kScrews) screw(cv, s.x, s.y);
    nameplate(cv, f, {300, 5, 402, 23}, "TESMORA", 12);

    display_bezel(cv, kScreenWell, 4);
    // The black fill goes first and the blue one inside it, which leaves a dark rim 3 pixels wide,
    // 2 on the right.
    cv.fill(kScreenWell, colour::border_black);
    cv.fill(kScreen, c::screen_blue);
    for (const auto& p : kPanels) {
        cv.outline(p.frame, c::frame_cyan, 2);
        text_centred(cv, f, p.caption, p.caption_box, TextStyle{13, Weight::bold, c::frame_cyan, 1});
        cv.fill(p.window, c::window);
    }

    tuning_knob(cv, 42.5, 42.5, 23.0, true);
    for (const auto& k : kPlainKeys) {
        key_recess(cv, k.face);
        key(cv, f, k.face, k.label, KeyState::raised, kSmallKey);
    }
    draw_mode_knob(cv, f);

    const TextStyle digit{9, Weight::bold, colour::key_white, 0};
    for (int i = 0; i < 8; ++i) {
        Box face = row_key(i);
        key_recess(cv, face);
        key(cv, f, face, std::string(1, char('0' + i)), KeyState::raised, KeyLook{digit.colour, 9, 2});
        if (i >= 1 && i <= 4) arrow_head(cv, face.cx(), kRowTop - 6.0, 3.0, 3.0, true, to_f(colour::engraving));
    }
    for (const auto& k : kKeys) {
        key_recess(cv, k.face);
        // A copy, so that the override's label colour does not touch the shared kKeys entry.
        KeyLook look = k.look;
        KeyState state = KeyState::raised;
        if (change && change->id == k.id) {
            state = change->state;
            look.label = change->label;
        }
        key(cv, f, k.face, k.label, state, look);
    }
    return cv;
}

// The ACT lamp: letters on pure black, their edges shaded towards the screen blue they
// will stand on, so they blend in; faint coverage stays black and is not drawn.
Bitmap act_lamp(const Fonts& f) {
    // Takes the id after the dark lamp's and the same 28 x 14 size, so the two images match in
    // place.
    Bitmap b{bitmap::adf_active_lamp + 1, Canvas(28, 14, kPureBlack), 8, {}, {kPureBlack, c::act_cyan}};
    Mask m = f.render("ACT", 12, Weight::bold, 1);
    const int x0 = centred_x(m, {0, 0, 27, 13}), y0 = centred_y(m, {0, 0, 27, 13});
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            // Coverage as a fraction: 40 of 255 is 0.16 and stays black, 128 mixes about half and
            // half, and from 230 up the pixel is plain cyan.
            const float a = float(m.at(x, y)) / 255.0f;
            if (a < 0.2f) continue;
            b.image.set(x0 + x, y0 + y, a > 0.9f ? c::act_cyan : mix(c::screen_blue, c::act_cyan, a));
        }
    return b;
}

// The splash: a picture of levels between field (0) and frame (1), drawn once and
// shown through each step's 16-entry palette.
struct Step {
    Rgb field, frame;
};
// From dim to bright. The last pair equals screen_blue and frame_cyan, the colours of the
// faceplate's own screen.
constexpr Step kSteps[] = {
    {{0, 0, 89}, {0, 94, 98}},
    {{0, 0, 106}, {0, 112, 116}},
    {{0, 0, 125}, {0, 132, 136}},
    {{0, 1, 161}, {5, 170, 175}},
    {{0, 3, 232}, {9, 244, 251}},
};
constexpr int kSplashW = 270, kSplashH = 91, kBorder = 2, kFrame = 5;

// Returns one palette index per pixel, row by row. The picture is first collected as fractions, so
// that frame, lines and lettering can overlap, and turned into indices at the end.
std::vector<std::uint8_t> splash_levels(const Fonts& f) {
    // Index 0 border, 1 field ... 15 frame.
    std::vector<float> level(std::size_t(kSplashW) * kSplashH, 0.0f);
    // Keeps the stronger of two levels, so the soft edge of a letter never dims a line beneath it.
    // Points off the picture are dropped, which clips text that is too wide.
    auto put = [&](int x, int y, float v) {
        if (x < 0 || y < 0 || x >= kSplashW || y >= kSplashH) return;
        float& l = level[std::size_t(y) * kSplashW + x];
        l = std::max(l, v);
    };
    // Starts inside the border; the loop fills only what lies outside the shrunken box, a ring
    // kFrame pixels wide.
    const Box frame_outer{kBorder, kBorder, kSplashW - 1 - kBorder, kSplashH - 1 - kBorder};
    for (int y = frame_outer.y0; y <= frame_outer.y1; ++y)
        for (int x = frame_outer.x0; x <= frame_outer.x1; ++x)
            if (!frame_outer.grown(-kFrame).contains(x, y)) put(x, y, 1.0f);

    const Box plate{58, 14, 211, 50};
    for (int x = plate.x0; x <= plate.x1; ++x) {
        put(x, plate.y0, 1.0f);
        put(x, plate.y1, 1.0f);
    }
    for (int y = plate.y0; y <= plate.y1; ++y) {
        put(plate.x0, y, 1.0f);
        put(plate.x1, y, 1.0f);
    }
    auto letter = [&](std::string_view text, Box b, int size, int tracking) {
        Mask m = f.render(text, size, Weight::bold, tracking);
        const int x0 = centred_x(m, b), y0 = centred_y(m, b);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) put(x0 + x, y0 + y, float(m.at(x, y)) / 255.0f);
    };
    // The shrunken box centres the name within the plate's outline.
    letter("TESMORA", plate.grown(-3), 24, 3);
    letter("SELF TEST", {20, 57, 249, 73}, 12, 2);

    std::vector<std::uint8_t> index(level.size());
    for (int y = 0; y < kSplashH; ++y)
        for (int x = 0; x < kSplashW; ++x) {
            // The border takes index 0 whatever was drawn there. Elsewhere 0 to 1 maps to 1 to 15:
            // level 0 gives 1, 0.5 gives 8 and 1 gives 15, so no inner pixel falls on the border
            // colour.
            const bool border = x < kBorder || y < kBorder || x >= kSplashW - kBorder || y >= kSplashH - kBorder;
            const float l = level[std::size_t(y) * kSplashW + x];
            index[std::size_t(y) * kSplashW + x] = border ? 0 : std::uint8_t(1 + std::lround(l * 14.0f));
        }
    return index;
}

// The index picture is the same for each step; only the palette differs. Black and 15 blends make
// 16 entries, which 4 bits can address. The 14 here must match the 14 in splash_levels, so that
// index 1 is pure field and 15 pure frame.
Bitmap splash_step(std::uint16_t id, const Step& s, const std::vector<std::uint8_t>& index) {
    std::vector<Rgb> palette{colour::border_black};
    for (int k = 0; k < 15; ++k) palette.push_back(mix(s.field, s.frame, float(k) / 14.0f));
    Bitmap b{id, Canvas(kSplashW, kSplashH), 4, palette, {}};
    for (int y = 0; y < kSplashH; ++y)
        for (int x = 0; x < kSplashW; ++x) b.image.set(x, y, palette[index[std::size_t(y) * kSplashW + x]]);
    return b;
}

}  // namespace

// Builds the module's bitmaps in order: the faceplate, the key images, the two lamp states and the
// self-test screens.
Module tesmora_artwork(const Fonts& fonts) {
    Module m;
    // Holds fonts by reference, so it must not be used after the caller's Fonts is gone.
    const FaceplateFn draw = [&fonts](const std::optional<KeyOverride>& o) { return draw_faceplate(fonts, o); };
    const Canvas drawn = draw(std::nullopt);
    // 256 colours are what the 8-bit faceplate can index. The full-colour drawing is kept as well,
    // since key_images takes both.
    const Canvas plate = reduce_colours(drawn, 256, {c::screen_blue, c::frame_cyan, c::window, colour::border_black});
    m.bitmaps.push_back(Bitmap{bitmap::faceplate, plate, 8, {}, {}});

    for (const auto& k : kKeys) {
        std::vector<KeyOverride> variants{{k.id, KeyState::pressed, c::lit_blue}};
        // One entry longer than variants, so the two grow together: ON has one variant and two
        // depths, VFR two variants and three depths.
        std::vector<int> bits{24, 8};
        if (k.id == bitmap::vfr_button) {
            variants.push_back({k.id, KeyState::pressed, colour::key_white});
            bits.push_back(8);
        }
        for (auto& b : key_images(k, plate, drawn, draw, variants, bits)) m.bitmaps.push_back(std::move(b));
    }
    m.bitmaps.push_back(uniform(bitmap::adf_active_lamp, 28, 14, kPureBlack, 4));
    m.bitmaps.push_back(act_lamp(fonts));

    // The self-test takes seven ids in a row: the grey screen, five steps at +1 to +5 and the
    // black patch at +6. A sixth entry in kSteps would collide with that patch.
    m.bitmaps.push_back(uniform(bitmap::selftest_screen, 271, 91, c::unlit_grey, 4));
    // Drawn once and shared by the steps, which keeps their shapes identical.
    const auto index = splash_levels(fonts);
    for (std::size_t i = 0; i < std::size(kSteps); ++i)
        m.bitmaps.push_back(splash_step(std::uint16_t(bitmap::selftest_screen + 1 + i), kSteps[i], index));
    m.bitmaps.push_back(uniform(bitmap::selftest_screen + 6, 10, 10, kPureBlack, 4));
    return m;
}

}  // namespace art
