// Lettering: anti-aliased text from a TrueType font through FreeType, and the blocky
// pixel capitals of the DME readout labels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "art/raster.h"
#include "typeface/liberation_sans.h"

namespace art {

// Coverage mask cropped to the ink of a rendered text (0 = none, 255 = full).
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
    std::uint8_t at(int x, int y) const { return alpha[std::size_t(y) * width + x]; }
};

enum class Weight { regular, bold };

class Fonts {
public:
    // Opens Liberation Sans regular and bold from the given directory; throws
    // std::runtime_error with a readable message when they cannot be loaded.
    explicit Fonts(const std::string& directory);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Renders text at a pixel size; tracking adds pixels between letters.
    Mask render(std::string_view text, int pixel_size, Weight weight, int tracking = 0) const;

private:
    std::unique_ptr<typeface::LiberationSans> face_;
};

// Draws a mask with its top-left ink pixel at (x, y) in the given colour.
void draw_mask(Canvas& c, const Mask& m, int x, int y, Rgbf colour);

// Where a mask's top-left goes so its ink is centred in the box (rounding up and left).
int centred_x(const Mask& m, Box b);
int centred_y(const Mask& m, Box b);

struct TextStyle {
    int size = 10;
    Weight weight = Weight::bold;
    Rgb colour{230, 230, 230};
    int tracking = 0;
};

void text_centred(Canvas& c, const Fonts& f, std::string_view text, Box b, const TextStyle& s);
// Right edge of the ink at x_right, ink vertically centred in [y0, y1].
void text_right(Canvas& c, const Fonts& f, std::string_view text, int x_right, int y0, int y1,
                const TextStyle& s);

// Blocky capitals 11 pixels high, 8 wide (letters D E K M N P S T), stroked 2 pixels,
// without anti-aliasing: hard edges for an 11-pixel-high display label.
inline constexpr int kBlockHeight = 11;
inline constexpr int kBlockWidth = 8;
void block_text(Canvas& c, std::string_view text, int x, int y, int gap, Rgb colour);

}  // namespace art
