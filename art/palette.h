// Palettes for indexed bitmaps: exact when the colours fit, otherwise a median cut
// refined by a few k-means passes. Colours listed in `keep` always stay exact, and
// pure black is never given to a pixel that was not pure black (pure black is drawn
// transparent by the host, so that would punch holes into the artwork).
#pragma once

#include <cstdint>
#include <vector>

#include "art/raster.h"

namespace art {

std::vector<Rgb> build_palette(const Canvas& image, std::size_t capacity,
                               const std::vector<Rgb>& keep = {});

// Index of the palette entry for every pixel, row-major from the top.
std::vector<std::uint8_t> map_to_palette(const Canvas& image, const std::vector<Rgb>& palette);

// The image with every pixel replaced by its palette colour, so that later crops and
// comparisons see exactly what the bitmap file will hold.
Canvas reduce_colours(const Canvas& image, std::size_t capacity, const std::vector<Rgb>& keep = {});

std::vector<Rgb> distinct_colours(const Canvas& image);

}  // namespace art
