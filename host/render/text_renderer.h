// Draws a string element's text the way this host places it: FreeType with Liberation Sans
// standing in for Arial, anti-aliased, left-aligned at the box's left edge and vertically
// centred, clipped to the box and the picture. The elements' format flags (0x4240) are the
// original host's own; this host does not read them, and left/centre placement is its choice:
// every box runs to the gauge's right edge, so only the left edge says where a text starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/render/image.h"
#include "typeface/liberation_sans.h"

namespace host::render {

struct TextStyle {
    Rgb colour;
    int32_t weight = 400;  // 600 and above draws the bold face
};

class TextRenderer {
public:
    // `font_dir` holds LiberationSans-Regular.ttf and LiberationSans-Bold.ttf; throws HostError.
    explicit TextRenderer(const std::string& font_dir = kDefaultFontDir);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    static constexpr const char* kDefaultFontDir = typeface::LiberationSans::kDefaultDir;

    // Pixel size (em) for a box height: 0.7 × height. A line of the font (ascent + descent
    // ≈ 1.12 em) then fills about four fifths of the box, digits stand about half the box
    // high, and the gauges' texts stay inside the faceplate cells and the screen mask
    // drawn for them (a radio stack bearing "BRG 235" in its 24-pixel box ends before the
    // mask's right edge). Capped at limits::kFontPixels: a taller box only centres the line.
    static int pixel_size_for(int box_height);

    void draw(Image& canvas, const Rect& box, const std::string& text, const TextStyle& style) const;
    // How far right of the box's left edge `text` puts ink in a box `box_height` high: what
    // draw would need of the box's width to show it whole.
    int ink_width(const std::string& text, int box_height, int32_t weight) const;

private:
    std::unique_ptr<typeface::LiberationSans> face_;
};

}  // namespace host::render
