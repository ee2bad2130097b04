// Liberation Sans through FreeType: the one place that opens the font and turns text into
// anti-aliased glyph coverage, for the artwork generator's lettering and the host renderer's
// string elements.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace typeface {

enum class Weight { regular, bold };

// FreeType's normal hinting, or its light one (vertical only), which keeps letter shapes
// closer to the outline at small sizes.
enum class Hinting { normal, light };

// One glyph's coverage placed on a line whose pen starts at x = 0 on the baseline.
struct Glyph {
    int left = 0;  // x of the first column
    int top = 0;   // rows of the first row above the baseline
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // 0 none .. 255 full, row by row
    uint8_t at(int x, int y) const { return coverage[static_cast<std::size_t>(y) * width + x]; }
};

// The line at a pixel size, in 26.6 fixed point.
struct LineMetrics {
    long ascent = 0;
    long descent = 0;  // positive below the baseline
};

class LiberationSans {
public:
    static constexpr const char* kDefaultDir = "/usr/share/fonts/truetype/liberation2";

    // Opens LiberationSans-Regular.ttf and LiberationSans-Bold.ttf in `dir`; throws
    // std::runtime_error with one line naming the file that failed.
    explicit LiberationSans(const std::string& dir = kDefaultDir);
    ~LiberationSans();
    LiberationSans(const LiberationSans&) = delete;
    LiberationSans& operator=(const LiberationSans&) = delete;

    LineMetrics metrics(int pixel_size, Weight weight) const;

    // The glyphs of `text` (one byte a character, Latin-1) in order, kerned, with `tracking`
    // extra pixels after each; stops once the pen has passed `stop_x`.
    std::vector<Glyph> lay_out(std::string_view text, int pixel_size, Weight weight, Hinting hinting,
                               int tracking = 0, int stop_x = INT_MAX) const;

private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};

}  // namespace typeface
