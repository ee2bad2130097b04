// Artwork of the Brevanolis radio stack: the 418 x 366 faceplate and its 32 icon and
// slider bitmaps. Everything that sits on the faceplate is listed in the tables below
// at its pixel coordinates; the drawing code only walks the tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "art/artwork.h"
#include "art/palette.h"
#include "brevanolis/bitmap_ids.h"

namespace art {

namespace {

namespace bitmap = brevanolis::bitmap;

// Paints the faceplate from coordinate tables, reduces it to 256 colours, and derives the key and
// lamp bitmaps from the result. brevanolis_artwork drives this: it calls draw_faceplate once
// unchanged, then key_images receives the same function to redraw the plate with one key altered.
// Lamp images begin as patches of the reduced plate and get their lettering on top, while the
// marker, block labels and masks are drawn without the plate. Painting order matters throughout,
// because later shapes cover earlier ones.
constexpr int kWidth = 418, kHeight = 366;

namespace c {
// Slightly off black on purpose: pure black is drawn transparent by the host, so a black screen
// area would become a hole.
constexpr Rgb screen{8, 8, 8};
constexpr Rgb box_blue{0, 3, 232};
constexpr Rgb band_cyan{9, 247, 252};
// One step from band_cyan in green and blue, and label_cyan is one step from it in blue alone.
// They are distinct palette colours, so merging them changes the bitmaps.
constexpr Rgb lamp_cyan{9, 248, 253};
constexpr Rgb fringe_green{0, 8, 0};
constexpr Rgb fringe_magenta{8, 0, 8};
constexpr Rgb label_cyan{9, 247, 253};
constexpr Rgb screen_label{228, 232, 240};
constexpr Rgb scale_white{236, 236, 236};
constexpr Rgb lit_blue{67, 208, 255};
constexpr Rgb on_lit_blue{61, 202, 254};
constexpr Rgb mask_grey{42, 42, 42};
constexpr Rgb marker_white{255, 255, 255};
}  // namespace c

constexpr Box kScreen{91, 32, 397, 274};  // painted black under the mask

// A rectangle of the screen in faceplate coordinates. Borders come from overlap: the GS and MIN
// cells cover columns 237 to 279 of the blue frame that ends at 280, and rows 183 to 201 and 204
// to 221, which leaves column 280 and rows 202 and 203 as blue lines.
struct Fill {
    Box box;
    Rgb colour;
};

// Screen areas, in drawing order.
constexpr Fill kScreenFills[] = {
    {{95, 37, 201, 96}, c::box_blue},     // ACT COM1
    {{286, 37, 392, 96}, c::box_blue},    // ACT COM2
    {{95, 97, 201, 123}, c::band_cyan},   // COM1 STBY
    {{286, 97, 392, 123}, c::band_cyan},  // COM2 STBY
    {{95, 183, 201, 242}, c::box_blue},   // ACT NAV1
    {{286, 183, 392, 242}, c::box_blue},  // ACT NAV2
    {{96, 221, 200, 240}, c::screen},     // NAV1 DME band
    {{287, 221, 391, 240}, c::screen},    // NAV2 DME band
    {{95, 243, 201, 269}, c::band_cyan},  // NAV1 STBY
    {{286, 243, 392, 269}, c::band_cyan}, // NAV2 STBY
    {{224, 100, 260, 114}, c::box_blue},  // HDG label box
    {{208, 182, 280, 223}, c::box_blue},  // GS / MIN frame
    {{237, 183, 279, 201}, c::screen},    // GS cell
    {{237, 204, 279, 221}, c::screen},    // MIN cell
};

enum class Align { left, centre, right };

// The box always centres the ink vertically. Horizontally, left uses only x0, right uses only x1,
// and centre uses both.
struct Label {
    std::string_view text;
    Box box;
    Align align;
    Rgb colour;
    int size;
};

constexpr Label kScreenLabels[] = {
    {"ACT COM1", {98, 39, 200, 48}, Align::left, c::screen_label, 10},
    {"ACT COM2", {289, 39, 391, 48}, Align::left, c::screen_label, 10},
    {"ACT NAV1", {98, 185, 200, 194}, Align::left, c::screen_label, 10},
    {"ACT NAV2", {289, 185, 391, 194}, Align::left, c::screen_label, 10},
    {"STBY", {150, 104, 198, 116}, Align::right, c::box_blue, 9},
    {"STBY", {341, 104, 389, 116}, Align::right, c::box_blue, 9},
    {"STBY", {150, 250, 198, 262}, Align::right, c::box_blue, 9},
    {"STBY", {341, 250, 389, 262}, Align::right, c::box_blue, 9},
    {"HDG", {224, 100, 260, 114}, Align::centre, c::screen_label, 10},
    {"GS", {209, 183, 236, 201}, Align::centre, c::screen_label, 10},
    {"MIN", {209, 204, 236, 221}, Align::centre, c::screen_label, 10},
    {"CDI1", {98, 166, 134, 177}, Align::left, c::screen_label, 10},
    {"CDI2", {289, 166, 322, 177}, Align::left, c::screen_label, 10},
};

// Course deviation scales: frame, centre line and dots 15.5, 31.5 and 47.5 pixels
// either side of the centre column on rows 143-146.
struct CdiScale {
    Box frame;
    // The pixel column midway across the frame, for example (96 + 200) / 2 = 148; the dots are
    // mirrored about it.
    int centre;
};
constexpr CdiScale kCdi[] = {{{96, 130, 200, 162}, 148}, {{287, 130, 391, 162}, 339}};
constexpr double kDotOffsets[] = {15.5, 31.5, 47.5};
constexpr int kDotTop = 143, kDotBottom = 146;

struct Knob {
    // Continuous coordinates, where 42.5 is the middle of pixel column 42. With radius 24 the knob
    // spans 18.5 to 66.5.
    double cx, cy;
    std::string_view label;
    Box label_box;
};
constexpr double kKnobRadius = 24.0;
constexpr Knob kKnobs[] = {
    {42.5, 37.5, "COM 1", {10, 65, 74, 78}},
    {42.5, 147.5, "COM 2", {10, 173, 74, 184}},
    {42.5, 210.5, "NAV 1", {10, 237, 74, 251}},
    {42.5, 320.5, "NAV 2", {10, 347, 74, 362}},
};

// Has no id or icon box, unlike KeyDef: these keys are painted raised into the faceplate and get
// no images of their own.
struct SmallKey {
    Box face;
    std::string_view label;
};
constexpr SmallKey kStbyKeys[] = {
    {{18, 83, 37, 106}, "1"}, {{49, 83, 68, 106}, "2"},    // COM STBY 1, 2
    {{19, 256, 38, 279}, "1"}, {{50, 256, 69, 279}, "2"},  // NAV STBY 1, 2
};
constexpr Box kStbyCaptions[] = {{14, 110, 72, 121}, {14, 282, 72, 294}};

const KeyLook kRowLook{colour::label_grey, 10, 2};
const KeyLook kOnLook{colour::label_grey, 11, 2};

constexpr int kRowTop = 297, kRowBottom = 317;
// Both boxes are in faceplate coordinates, not relative to each other: the DME 1 face starts 92 -
// 74 = 18 columns and 297 - 293 = 4 rows into its icon.
const std::array<KeyDef, 6> kKeys = {{
    // One row: each face spans its click area's columns, all on the same rows.
    {bitmap::dme1_button, "DME 1", {92, kRowTop, 138, kRowBottom}, xywh(74, 293, 67, 67), kRowLook},
    {bitmap::knt1_button, "KNT 1", {156, kRowTop, 199, kRowBottom}, xywh(142, 293, 64, 67), kRowLook},
    {bitmap::atc_button, "ATC", {226, kRowTop, 259, kRowBottom}, xywh(226, 295, 44, 65), kRowLook},
    {bitmap::dme2_button, "DME 2", {289, kRowTop, 334, kRowBottom}, xywh(285, 293, 68, 67), kRowLook},
    {bitmap::knt2_button, "KNT 2", {354, kRowTop, 398, kRowBottom}, xywh(351, 293, 66, 36), kRowLook},
    {bitmap::on_button, "ON", {358, 331, 396, 353}, xywh(356, 328, 62, 32), kOnLook},
}};

struct Lamp {
    // First of four consecutive ids: off, upper lit, lower lit, both lit.
    std::uint16_t id;
    Box area;
    std::string_view upper, lower;
};
constexpr Lamp kLamps[] = {
    {bitmap::com_active_lamp, xywh(209, 44, 68, 25), "COM1 ACT", "COM2 ACT"},
    {bitmap::nav_active_lamp, xywh(209, 236, 68, 25), "NAV1 ACT", "NAV2 ACT"},
};

struct Point {
    int x, y;
};
constexpr Point kScrews[] = {{7, 7}, {410, 7}, {7, 358}, {410, 358}};

void draw_label(Canvas& cv, const Fonts& f, const Label& l) {
    TextStyle s{l.size, Weight::bold, l.colour, 0};
    switch (l.align) {
    case Align::left: {
        Mask m = f.render(l.text, s.size, s.weight);
        // The mask is cropped to its ink, so the first letter's ink starts exactly at x0 with no
        // side bearing.
        draw_mask(cv, m, l.box.x0, centred_y(m, l.box), to_f(s.colour));
        break;
    }
    case Align::centre:
        text_centred(cv, f, l.text, l.box, s);
        break;
    case Align::right:
        text_right(cv, f, l.text, l.box.x1, l.box.y0, l.box.y1, s);
        break;
    }
}

void draw_cdi(Canvas& cv, const CdiScale& s) {
    cv.outline(s.frame, c::box_blue, 2);
    cv.fill({s.centre, 133, s.centre, kDotBottom}, c::scale_white);
    for (double off : kDotOffsets) {
        for (double sign : {-1.0, 1.0}) {
            // Pixel column c spans [c, c + 1), so the dot centre is at c + 0.5 + offset.
            const double cx = s.centre + 0.5 + sign * off, cy = (kDotTop + kDotBottom + 1) * 0.5;
            // For centre 148 and offset 15.5 the right dot lies at x = 164.0, y = 145.0, on pixel
            // boundaries, so it comes out symmetric. The box covers columns 161 to 167, wide
            // enough for radius 2.2, while rows 143 to 146 trim 0.2 pixel off the top and bottom.
            paint(cv, {int(cx) - 3, kDotTop, int(cx) + 3, kDotBottom}, [=](double x, double y) -> std::optional<Sample> {
                if (std::hypot(x - cx, y - cy) > 2.2) return std::nullopt;
                return Sample{to_f(c::scale_white)};
            });
        }
    }
}

// Paints in the same order with or without a change, so a variant differs from the plain plate
// only through the altered key. The clip must be set before the first stroke; pixels outside it
// keep the canvas's initial black and must not be used. An id that matches no key sets no clip and
// yields the plain faceplate.
Canvas draw_faceplate(const Fonts& f, const std::optional<KeyOverride>& change) {
    Canvas cv(kWidth, kHeight);
    if (change) {  // only the key's surroundings are used from a variant
        for (const auto& k : kKeys)
            if (k.id == change->id) cv.set_clip(k.face.grown(kKeyMargin));
    }
    panel_plate(cv);
    for (Point s : kScrews) screw(cv, s.x, s.y);
    nameplate(cv, f, {172, 6, 316, 22}, "BREVANOLIS", 11);

    display_bezel(cv, kScreen, 5);
    cv.fill(kScreen, c::screen);
    for (const auto& fl : kScreenFills) cv.fill(fl.box, fl.colour);
    for (const auto& s : kCdi) draw_cdi(cv, s);
    for (const auto& l : kScreenLabels) draw_label(cv, f, l);

    const TextStyle engraved{10, Weight::bold, colour::engraving, 1};
    for (const auto& k : kKnobs) {
        tuning_knob(cv, k.cx, k.cy, kKnobRadius, true);
        text_centred(cv, f, k.label, k.label_box, engraved);
    }
    for (const auto& k : kStbyKeys) {
        key_recess(cv, k.face);
        key(cv, f, k.face, k.label, KeyState::raised, KeyLook{colour::label_grey, 11, 2});
    }
    const TextStyle caption{9, Weight::bold, colour::engraving, 1};
    for (Box b : kStbyCaptions) text_centred(cv, f, "STBY", b, caption);

    for (const auto& k : kKeys) {
        key_recess(cv, k.face);
        KeyLook look = k.look;
        KeyState state = KeyState::raised;
        // The override replaces only state and label colour; text size and corner radius still
        // come from the table.
        if (change && change->id == k.id) {
            state = change->state;
            look.label = change->label;
        }
        key(cv, f, k.face, k.label, state, look);
    }
    return cv;
}

// The faintest fringe of the lamp lettering, barely off the screen colour, is a dark green or
// magenta, as on the lamp's own display.
void tint_faint_fringe(Canvas& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgb p = image.at(x, y);
            // Largest channel distance from the screen colour. A pixel of (8, 13, 13) gives 5 and
            // is tinted, (8, 15, 15) gives 7 and stays, and an exact screen pixel gives 0 and
            // stays. Both fringe colours are at distance 8, so tinted pixels would survive a
            // second pass.
            const int off = std::max({std::abs(p.r - c::screen.r), std::abs(p.g - c::screen.g),
                                      std::abs(p.b - c::screen.b)});
            if (off > 0 && off <= 6) image.set(x, y, (x + y) % 2 == 0 ? c::fringe_green : c::fringe_magenta);
        }
}

Bitmap lamp_image(std::uint16_t id, const Canvas& plate, const Fonts& f, const Lamp& l, bool upper, bool lower) {
    Bitmap b = plate_patch(id, plate, l.area, 8);
    const int half = l.area.height() / 2;  // 12 rows each, one row between
    const TextStyle s{11, Weight::bold, c::lamp_cyan, 0};
    // The text boxes are relative to the patch, not the faceplate. For 25 rows, half is 12, so the
    // upper text gets rows 0 to 11 and the lower one rows 13 to 24.
    if (upper) text_centred(b.image, f, l.upper, {0, 0, l.area.width() - 1, half - 1}, s);
    if (lower) text_centred(b.image, f, l.lower, {0, half + 1, l.area.width() - 1, l.area.height() - 1}, s);
    // Has to follow the lettering, whose anti-aliased edges supply the faint pixels it recolours.
    tint_faint_fringe(b.image);
    b.keep = {c::screen, c::lamp_cyan, c::fringe_green, c::fringe_magenta};
    return b;
}

Bitmap marker() {
    Bitmap b{bitmap::cdi_marker, Canvas(9, 7, kPureBlack), 8, {}, {}};
    // Widths must be odd to stay centred on column 4: 5 fills columns 2 to 6 and 9 fills 0 to 8.
    // The pure black around the shape is what the host leaves transparent.
    constexpr int widths[7] = {1, 1, 3, 5, 7, 9, 9};
    for (int y = 0; y < 7; ++y)
        for (int x = 4 - widths[y] / 2; x <= 4 + widths[y] / 2; ++x) b.image.set(x, y, c::marker_white);
    return b;
}

// The width must fit the letters and gaps exactly: three letters give 3 * 8 + 2 * 2 = 28, two give
// 2 * 8 + 3 = 19. The text is limited to the letters block_text knows.
Bitmap block_label(std::uint16_t id, int w, std::string_view text, int gap) {
    Bitmap b{id, Canvas(w, kBlockHeight, kPureBlack), 8, {}, {}};
    block_text(b.image, text, 0, 0, gap, c::label_cyan);
    return b;
}

}  // namespace

Module brevanolis_artwork(const Fonts& fonts) {
    Module m;
    const FaceplateFn draw = [&fonts](const std::optional<KeyOverride>& o) { return draw_faceplate(fonts, o); };
    // Kept beside the reduced plate because key variants are also drawn unreduced; compared with
    // the reduced plate, colour rounding would show up as changes to the key.
    const Canvas drawn = draw(std::nullopt);
    // Reduce once; every patch below is cut from the reduced plate, so images 0 match it.
    const Canvas plate = reduce_colours(drawn, 256, {c::screen, c::box_blue, c::band_cyan, c::scale_white});
    m.bitmaps.push_back(Bitmap{bitmap::faceplate, plate, 8, {}, {}});

    for (const auto& k : kKeys) {
        const Rgb lit = k.id == bitmap::on_button ? c::on_lit_blue : c::lit_blue;
        // Image 1 is pressed with a lit label, and image 2 pressed with the normal one. ON has no
        // image 2, so it takes ids 0x2300 and 0x2301, while DME 1 takes 0x3400 to 0x3402.
        std::vector<KeyOverride> variants{{k.id, KeyState::pressed, lit}};
        if (k.id != bitmap::on_button) variants.push_back({k.id, KeyState::pressed, k.look.label});
        // One more than the variants, since image 0 is the raised key from the plate.
        std::vector<int> bits(variants.size() + 1, 8);
        for (auto& b : key_images(k, plate, drawn, draw, variants, bits)) m.bitmaps.push_back(std::move(b));
    }
    for (const auto& l : kLamps) {
        m.bitmaps.push_back(plate_patch(l.id, plate, l.area, 8));
        // The offset works as two bits, 1 for the upper text and 2 for the lower, so 3 shows both.
        m.bitmaps.push_back(lamp_image(l.id + 1, plate, fonts, l, true, false));
        m.bitmaps.push_back(lamp_image(l.id + 2, plate, fonts, l, false, true));
        m.bitmaps.push_back(lamp_image(l.id + 3, plate, fonts, l, true, true));
    }
    m.bitmaps.push_back(marker());
    m.bitmaps.push_back(block_label(bitmap::dme_label, 28, "DME", 2));
    m.bitmaps.push_back(block_label(bitmap::dme_label + 1, 28, "SPD", 2));
    m.bitmaps.push_back(block_label(bitmap::dme_unit, 19, "NM", 3));
    m.bitmaps.push_back(block_label(bitmap::dme_unit + 1, 19, "KT", 3));
    // One colour per image, so 4 bits per pixel suffice. The second is pure black, which the host
    // draws as nothing, giving the clear state.
    m.bitmaps.push_back(uniform(bitmap::screen_mask, 305, 239, c::mask_grey, 4));
    m.bitmaps.push_back(uniform(bitmap::screen_mask + 1, 305, 239, kPureBlack, 4));
    return m;
}

}  // namespace art
