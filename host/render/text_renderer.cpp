/*
 * Places a line of text in a box: the box height sets the font size, the typeface lays out the
 * glyphs, and their coverage is blended into the canvas around a vertically centred baseline.
 * Measuring uses the same size rule and weight threshold as drawing, so the two must be changed
 * together.
 */
#include "host/render/text_renderer.h"

#include <algorithm>
#include <cmath>

#include "host/limits.h"
#include "host/module/module_runtime.h"

namespace host::render {

TextRenderer::TextRenderer(const std::string& font_dir) {
    try {
        face_ = std::make_unique<typeface::LiberationSans>(font_dir);
    } catch (const std::runtime_error& e) {
        throw HostError(e.what());
    }
}

TextRenderer::~TextRenderer() = default;

int TextRenderer::pixel_size_for(int box_height) {
    return std::clamp(static_cast<int>(std::lround(0.7 * box_height)), 1, limits::kFontPixels);
}

void TextRenderer::draw(Image& canvas, const Rect& box, const std::string& text, const TextStyle& style) const {
    Rect clip = canvas.bounds().intersect(box);
    if (clip.empty() || text.empty()) return;
    typeface::Weight weight = style.weight >= 600 ? typeface::Weight::bold : typeface::Weight::regular;
    // Taken from the whole box rather than `clip`, so text partly off the picture keeps its size.
    int size = pixel_size_for(box.height);

    // Centre the font's line (ascent + descent) in the box, as a single-line,
    // vertically centred Windows text call does.
    typeface::LineMetrics line = face_->metrics(size, weight);  // 26.6 fixed point
    // In 1/64 pixel: the box top, plus half the height the line leaves free, plus the ascent.
    // Adding 32 before the shift below rounds to the nearest pixel.
    long baseline = (static_cast<long>(box.y) * 64) +
                    (static_cast<long>(box.height) * 64 - (line.ascent + line.descent)) / 2 + line.ascent;
    int baseline_px = static_cast<int>((baseline + 32) >> 6);

    // Character set 1 is the Windows default (code page 1252); Latin-1 covers every
    // character the gauges write.
    for (const typeface::Glyph& g :
         face_->lay_out(text, size, weight, typeface::Hinting::normal, 0, clip.x + clip.width - box.x)) {
        // g.top counts upwards from the baseline while rows count downwards, hence the
        // subtraction.
        int left = box.x + g.left, top = baseline_px - g.top;
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
                blend(canvas, clip, left + col, top + row, style.colour, g.at(col, row));
    }
}

int TextRenderer::ink_width(const std::string& text, int box_height, int32_t weight) const {
    typeface::Weight face = weight >= 600 ? typeface::Weight::bold : typeface::Weight::regular;
    int right = 0;
    // Takes the furthest right edge of any glyph with pixels, so trailing glyphs without ink add
    // nothing and a text without ink gives 0. Unlike draw, it passes no right edge to lay_out.
    for (const typeface::Glyph& g : face_->lay_out(text, pixel_size_for(box_height), face, typeface::Hinting::normal))
        if (g.width > 0) right = std::max(right, g.left + g.width);
    return right;
}

}  // namespace host::render
