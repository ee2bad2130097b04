#include "art/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>

namespace art {

struct Fonts::Impl {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;

    ~Impl() {
        if (regular) FT_Done_Face(regular);
        if (bold) FT_Done_Face(bold);
        if (library) FT_Done_FreeType(library);
    }
};

Fonts::Fonts(const std::string& directory) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("cannot start FreeType");
    auto open = [&](const char* file, FT_Face* face) {
        std::string path = directory + "/" + file;
        if (FT_New_Face(impl_->library, path.c_str(), 0, face) != 0)
            throw std::runtime_error("cannot load font " + path);
    };
    open("LiberationSans-Regular.ttf", &impl_->regular);
    open("LiberationSans-Bold.ttf", &impl_->bold);
}

Fonts::~Fonts() = default;

Mask Fonts::render(std::string_view text, int pixel_size, Weight weight, int tracking) const {
    FT_Face face = weight == Weight::bold ? impl_->bold : impl_->regular;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size));

    struct Placed {
        int x, y;  // top-left of the glyph bitmap relative to the pen origin
        int w, h;
        std::vector<std::uint8_t> bits;
    };
    std::vector<Placed> glyphs;
    long pen = 0;  // 26.6 fixed point
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
            pen += k.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        Placed p{int((pen + 32) >> 6) + g->bitmap_left, -g->bitmap_top, int(bm.width), int(bm.rows), {}};
        p.bits.resize(std::size_t(p.w) * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                p.bits[std::size_t(y) * p.w + x] = bm.buffer[y * bm.pitch + x];
        glyphs.push_back(std::move(p));
        pen += g->advance.x + tracking * 64;
        previous = index;
    }

    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const auto& g : glyphs) {
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (g.bits[std::size_t(y) * g.w + x]) {
                    x0 = std::min(x0, g.x + x);
                    x1 = std::max(x1, g.x + x);
                    y0 = std::min(y0, g.y + y);
                    y1 = std::max(y1, g.y + y);
                }
    }
    Mask m;
    if (x0 > x1) return m;
    m.width = x1 - x0 + 1;
    m.height = y1 - y0 + 1;
    m.alpha.assign(std::size_t(m.width) * m.height, 0);
    for (const auto& g : glyphs)
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                std::uint8_t v = g.bits[std::size_t(y) * g.w + x];
                if (!v) continue;
                auto& dst = m.alpha[std::size_t(g.y + y - y0) * m.width + (g.x + x - x0)];
                dst = std::uint8_t(std::min(255, dst + v));
            }
    return m;
}

void draw_mask(Canvas& c, const Mask& m, int x, int y, Rgbf colour) {
    for (int j = 0; j < m.height; ++j)
        for (int i = 0; i < m.width; ++i)
            if (std::uint8_t a = m.at(i, j)) c.blend(x + i, y + j, colour, float(a) / 255.0f);
}

int centred_x(const Mask& m, Box b) { return b.x0 + (b.width() - m.width) / 2; }
int centred_y(const Mask& m, Box b) { return b.y0 + (b.height() - m.height) / 2; }

void text_centred(Canvas& c, const Fonts& f, std::string_view text, Box b, const TextStyle& s) {
    Mask m = f.render(text, s.size, s.weight, s.tracking);
    draw_mask(c, m, centred_x(m, b), centred_y(m, b), to_f(s.colour));
}

void text_right(Canvas& c, const Fonts& f, std::string_view text, int x_right, int y0, int y1,
                const TextStyle& s) {
    Mask m = f.render(text, s.size, s.weight, s.tracking);
    draw_mask(c, m, x_right - m.width + 1, centred_y(m, Box{0, y0, 0, y1}), to_f(s.colour));
}

namespace {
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
            if (g.letter != ch) continue;
            for (int j = 0; j < kBlockHeight; ++j)
                for (int i = 0; i < kBlockWidth; ++i)
                    if (g.rows[j][i] == '#') c.set(x + i, y + j, colour);
        }
        x += kBlockWidth + gap;
    }
}

}  // namespace art
