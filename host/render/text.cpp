/*
 * Draws one line of text with FreeType: the box height gives the font size, the line is centred
 * vertically, and a pen moves right glyph by glyph while each rendered bitmap is blended into the
 * canvas. Positions are kept in 26.6 fixed point, 64 units to a pixel, and rounded only when a
 * glyph is placed, so rounding errors do not add up along the line. The two faces are opened once
 * and shared by all draws.
 */
#include "host/render/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "host/module_runtime.h"

namespace host::render {

struct TextRenderer::Faces {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;
    // Faces go before the library that owns them, since FT_Done_FreeType releases its remaining
    // faces too. The null checks cover a constructor that threw halfway, where only some of the
    // handles are set.
    ~Faces() {
        if (regular != nullptr) FT_Done_Face(regular);
        if (bold != nullptr) FT_Done_Face(bold);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

TextRenderer::TextRenderer(const std::string& font_dir) : faces_(std::make_unique<Faces>()) {
    if (FT_Init_FreeType(&faces_->library) != 0) throw HostError("cannot start FreeType");
    auto open = [&](const char* file, FT_Face& face) {
        std::string path = font_dir + "/" + file;
        if (FT_New_Face(faces_->library, path.c_str(), 0, &face) != 0)
            throw HostError(path + ": cannot open font");
    };
    open("LiberationSans-Regular.ttf", faces_->regular);
    open("LiberationSans-Bold.ttf", faces_->bold);
}

TextRenderer::~TextRenderer() = default;

int TextRenderer::pixel_size_for(int box_height) {
    // A height of 24 gives 16.8, rounded to 17; a zero or negative height still gives 1.
    return std::max(1, static_cast<int>(std::lround(0.7 * box_height)));
}

void TextRenderer::draw(Image& canvas, const Rect& box, const std::string& text, const TextStyle& style) const {
    Rect clip = canvas.bounds().intersect(box);
    if (clip.empty() || text.empty()) return;
    FT_Face face = style.weight >= 600 ? faces_->bold : faces_->regular;
    // The size is a setting of the shared face, so it is set again for each draw, and draws on one
    // renderer must not overlap. The width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size_for(box.height))) != 0)
        throw HostError("cannot size the font for a box " + std::to_string(box.height) + " pixels high");

    // Centre the font's line (ascent + descent) in the box, as a single-line,
    // vertically centred Windows text call does.
    long ascent = face->size->metrics.ascender;     // 26.6 fixed point
    long descent = -face->size->metrics.descender;  // positive below the baseline
    // Half the height left over goes above the line. With y 10, height 24, ascent 1024 and descent
    // 256: 640 + (1536 - 1280) / 2 + 1024 = 1792, which is pixel row 28.
    long baseline = (static_cast<long>(box.y) * 64) + (static_cast<long>(box.height) * 64 - (ascent + descent)) / 2 + ascent;
    int baseline_px = static_cast<int>((baseline + 32) >> 6);

    long pen = static_cast<long>(box.x) * 64;
    FT_UInt previous = 0;
    bool kerning = FT_HAS_KERNING(face);
    // As unsigned char, bytes from 128 up stay 128 to 255 instead of turning negative.
    for (unsigned char c : text) {
        // Character set 1 is the Windows default (code page 1252); Latin-1 covers every
        // character the gauges write.
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        // Glyph 0 is the font's missing glyph and also marks the start of the text; neither is
        // kerned.
        if (kerning && previous != 0 && glyph != 0) {
            FT_Vector delta;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
        }
        // A glyph that fails to load is skipped without moving the pen or becoming `previous`.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int left = static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
            int top = baseline_px - slot->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row) {
                const unsigned char* line = bm.buffer + static_cast<long>(row) * bm.pitch;
                for (unsigned col = 0; col < bm.width; ++col) {
                    unsigned value = line[col];
                    // Scales coverage to 0 to 255 when the bitmap has another number of grey
                    // levels: with 17 levels, 8 becomes 8 * 255 / 16 = 127.
                    if (bm.num_grays != 256 && bm.num_grays > 1) value = value * 255 / (bm.num_grays - 1);
                    blend(canvas, clip, left + static_cast<int>(col), top + static_cast<int>(row), style.colour,
                          static_cast<uint8_t>(std::min(value, 255u)));
                }
            }
        }
        pen += slot->advance.x;
        previous = glyph;
        if ((pen >> 6) > clip.x + clip.width) break;  // the rest lies past the box
    }
}

}  // namespace host::render
