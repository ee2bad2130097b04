/*
 * Loads two font faces once and turns text into positioned coverage bitmaps on request. Both
 * metrics and lay_out first go through Faces::sized, which picks the face and sets its size. That
 * size and the glyph slot are state inside the shared face, so despite being const, calls on one
 * object must not overlap.
 */
#include "typeface/liberation_sans.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

namespace typeface {

// Owns the FreeType handles and releases faces before the library they belong to. The null checks
// matter when the constructor throws halfway: faces_ is already built by then, so this destructor
// still runs.
struct LiberationSans::Faces {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;
    ~Faces() {
        if (regular != nullptr) FT_Done_Face(regular);
        if (bold != nullptr) FT_Done_Face(bold);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // The face of `weight`, sized; FreeType keeps the size in the face.
    FT_Face sized(int pixel_size, Weight weight) const {
        FT_Face face = weight == Weight::bold ? bold : regular;
        if (pixel_size < 1 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0)
            throw std::runtime_error("cannot size the font at " + std::to_string(pixel_size) + " pixels");
        return face;
    }
};

LiberationSans::LiberationSans(const std::string& dir) : faces_(std::make_unique<Faces>()) {
    if (FT_Init_FreeType(&faces_->library) != 0) throw std::runtime_error("cannot start FreeType");
    auto open = [&](const char* file, FT_Face& face) {
        std::string path = dir + "/" + file;
        if (FT_New_Face(faces_->library, path.c_str(), 0, &face) != 0)
            throw std::runtime_error(path + ": cannot open font");
    };
    open("LiberationSans-Regular.ttf", faces_->regular);
    open("LiberationSans-Bold.ttf", faces_->bold);
}

LiberationSans::~LiberationSans() = default;

LineMetrics LiberationSans::metrics(int pixel_size, Weight weight) const {
    FT_Face face = faces_->sized(pixel_size, weight);
    // FreeType gives the descender as negative below the baseline, hence the sign change: -256
    // becomes 256, four pixels.
    return {face->size->metrics.ascender, -face->size->metrics.descender};
}

std::vector<Glyph> LiberationSans::lay_out(std::string_view text, int pixel_size, Weight weight, Hinting hinting,
                                           int tracking, int stop_x) const {
    FT_Face face = faces_->sized(pixel_size, weight);
    const FT_Int32 load = FT_LOAD_RENDER | (hinting == Hinting::light ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_NORMAL);
    const bool kerning = FT_HAS_KERNING(face);
    std::vector<Glyph> glyphs;
    long pen = 0;  // 26.6 fixed point
    FT_UInt previous = 0;
    // Unsigned, so that bytes from 0x80 up stay positive character codes: 0xE9 is looked up as
    // 233.
    for (unsigned char c : text) {
        // Latin-1 covers every character the gauges and the artwork write.
        FT_UInt index = FT_Get_Char_Index(face, c);
        // Index 0 is the missing-glyph box, which takes no part in kerning.
        if (kerning && previous != 0 && index != 0) {
            FT_Vector delta;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
        }
        // A glyph that fails to load is left out without an advance, and previous still names the
        // last one placed.
        if (FT_Load_Glyph(face, index, load) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // Adding 32, half a pixel, rounds the pen to the nearest column: 100 becomes 132 >> 6 = 2.
        // The pen itself keeps its fraction, so rounding errors do not add up.
        Glyph g{static_cast<int>((pen + 32) >> 6) + slot->bitmap_left, slot->bitmap_top, 0, 0, {}};
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            g.width = static_cast<int>(bm.width);
            g.height = static_cast<int>(bm.rows);
            g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
            for (unsigned row = 0; row < bm.rows; ++row) {
                // Rows lie pitch bytes apart, which may exceed the width; the copy in coverage is
                // packed without padding.
                const unsigned char* line = bm.buffer + static_cast<long>(row) * bm.pitch;
                for (unsigned col = 0; col < bm.width; ++col) {
                    unsigned value = line[col];
                    // Stretches other grey scales to 0..255: with 17 levels, 16 becomes 255 and 8
                    // becomes 127.
                    if (bm.num_grays != 256 && bm.num_grays > 1) value = value * 255 / (bm.num_grays - 1);
                    g.coverage[static_cast<std::size_t>(row) * bm.width + col] =
                        static_cast<uint8_t>(value > 255 ? 255 : value);
                }
            }
        }
        // Pushed even when it has no pixels, as for a space.
        glyphs.push_back(std::move(g));
        pen += slot->advance.x + static_cast<long>(tracking) * 64;
        previous = index;
        // Tested after the push, so the glyph that crosses the limit is still returned. With
        // stop_x 10, a pen of 703 goes on and 704 stops.
        if ((pen >> 6) > stop_x) break;  // the rest lies past where the caller draws
    }
    return glyphs;
}

}  // namespace typeface
