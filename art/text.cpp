/*
 * Draws text on a canvas in two separate ways. Typeface text is laid out and merged into one alpha
 * mask cropped to its ink, then placed by the mask's size and blended in a colour. Block text
 * skips the mask and sets opaque pixels from letter patterns stored here. Since placement uses the
 * ink and not the baseline, the same box can put different words at different heights.
 */
#include "art/text.h"

#include <algorithm>
#include <array>
#include <climits>

namespace art {

Fonts::Fonts(const std::string& directory) : face_(std::make_unique<typeface::LiberationSans>(directory)) {}

// Defined where the typeface class is complete, as the unique_ptr needs in order to delete it.
Fonts::~Fonts() = default;

// Two passes over the glyphs: the first finds the extent of the ink, the second adds the glyphs
// into a mask of that size.
Mask Fonts::render(std::string_view text, int pixel_size, Weight weight, int tracking) const {
    std::vector<typeface::Glyph> glyphs =
        face_->lay_out(text, pixel_size, weight == Weight::bold ? typeface::Weight::bold : typeface::Weight::regular,
                       typeface::Hinting::light, tracking);

    // Crop to the ink: glyph rows run downwards from -top.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const auto& g : glyphs) {
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.at(x, y)) {
                    x0 = std::min(x0, g.left + x);
                    x1 = std::max(x1, g.left + x);
                    // A glyph with top 9 has its first row at -9, nine rows above the baseline.
                    y0 = std::min(y0, -g.top + y);
                    y1 = std::max(y1, -g.top + y);
                }
    }
    Mask m;
    // Text without ink, such as an empty string or spaces, returns a default Mask.
    if (x0 > x1) return m;
    m.width = x1 - x0 + 1;
    m.height = y1 - y0 + 1;
    m.alpha.assign(std::size_t(m.width) * m.height, 0);
    for (const auto& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                std::uint8_t v = g.at(x, y);
                if (!v) continue;
                auto& dst = m.alpha[std::size_t(-g.top + y - y0) * m.width + (g.left + x - x0)];
                // Where glyphs overlap their coverage adds up and stops at 255: 200 + 100 would
                // otherwise wrap to 44.
                dst = std::uint8_t(std::min(255, dst + v));
            }
    return m;
}

void draw_mask(Canvas& c, const Mask& m, int x, int y, Rgbf colour) {
    // The position may lie partly off the canvas, since blend() drops pixels outside it.
    for (int j = 0; j < m.height; ++j)
        for (int i = 0; i < m.width; ++i)
            if (std::uint8_t a = m.at(i, j)) c.blend(x + i, y + j, colour, float(a) / 255.0f);
}

// An odd spare pixel goes to the right: a 23-pixel mask in a 28-pixel box starts 2 in and leaves
// 3. A mask wider than the box overhangs on both sides once the excess reaches 2 pixels.
int centred_x(const Mask& m, Box b) { return b.x0 + (b.width() - m.width) / 2; }
int centred_y(const Mask& m, Box b) { return b.y0 + (b.height() - m.height) / 2; }

void text_centred(Canvas& c, const Fonts& f, std::string_view text, Box b, const TextStyle& s) {
    Mask m = f.render(text, s.size, s.weight, s.tracking);
    draw_mask(c, m, centred_x(m, b), centred_y(m, b), to_f(s.colour));
}

void text_right(Canvas& c, const Fonts& f, std::string_view text, int x_right, int y0, int y1,
                const TextStyle& s) {
    Mask m = f.render(text, s.size, s.weight, s.tracking);
    // The + 1 puts the last ink column on x_right itself: width 30 and x_right 100 give columns 71
    // to 100. The box's x values are placeholders, as centred_y() reads only the vertical ones.
    draw_mask(c, m, x_right - m.width + 1, centred_y(m, Box{0, y0, 0, y1}), to_f(s.colour));
}

namespace {
// Each row string needs kBlockWidth characters, because block_text() indexes that far without
// checking the length.
struct BlockGlyph {
    char letter;
    std::array<const char*, kBlockHeight> rows;
};

// Drawn for an 8 x 11 cell with 2-pixel strokes.
constexpr BlockGlyph kBlockGlyphs[] = {
    {'D', {"######..", "#######.", "##...###", "##....##", "##....##", "##....##", "##....##",
           "##....##", "##...###", "#######.", "######.."}},
    {'E', {"########", "########", "##......", "##......", "######..", "######..", "##......",
           "##......", "##......", "########", "########"}},
    {'K', {"##....##", "##...##.", "##..##..", "##.##...", "####....", "###.....", "####....",
           "##.##...", "##..##..", "##...##.", "##....##"}},
    {'M', {"##....##", "###..###", "########", "##.##.##", "##.##.##", "##....##", "##....##",
           "##....##", "##....##", "##....##", "##....##"}},
    {'N', {"##....##", "###...##", "####..##", "####..##", "##.##.##", "##.##.##", "##..####",
           "##..####", "##...###", "##....##", "##....##"}},
    {'P', {"#######.", "########", "##....##", "##....##", "##....##", "########", "#######.",
           "##......", "##......", "##......", "##......"}},
    {'S', {".######.", "########", "##....##", "##......", "#######.", ".#######", "......##",
           "......##", "##....##", "########", ".######."}},
    {'T', {"########", "########", "...##...", "...##...", "...##...", "...##...", "...##...",
           "...##...", "...##...", "...##...", "...##..."}},
};
}  // namespace

void block_text(Canvas& c, std::string_view text, int x, int y, int gap, Rgb colour) {
    for (char ch : text) {
        for (const auto& g : kBlockGlyphs) {
            // The match is case-sensitive, and only the letters in the table have a pattern.
            if (g.letter != ch) continue;
            for (int j = 0; j < kBlockHeight; ++j)
                for (int i = 0; i < kBlockWidth; ++i)
                    if (g.rows[j][i] == '#') c.set(x + i, y + j, colour);
        }
        // Runs for characters without a pattern too, so a space leaves an empty cell of normal
        // width.
        x += kBlockWidth + gap;
    }
}

}  // namespace art
