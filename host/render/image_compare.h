// Two pictures compared pixel by pixel, for `render --expect`: how many differ, where, and a
// picture that shows them.
#pragma once

#include <cstdint>

#include "host/render/image.h"

namespace host::render {

struct ImageDifference {
    uint64_t pixels = 0;    // differing, over both pictures' extent; a pixel only one has differs
    uint64_t compared = 0;  // pixels of that extent
    Rect box;               // the smallest rectangle holding every differing pixel; empty when none
    bool same_size = true;
};

ImageDifference compare_images(const Image& expected, const Image& got);

// Both pictures' extent: `got` dimmed to a third where it matches, pure red where it differs.
Image difference_picture(const Image& expected, const Image& got);

}  // namespace host::render
