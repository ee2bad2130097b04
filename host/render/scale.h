// Nearest-neighbour scaling, as a panel host stretches a gauge or a window background: every
// destination pixel is one source pixel, so pure black stays pure black (transparent) and no
// blended colour appears at the edges of a keyed shape.
#pragma once

#include "host/render/image.h"

namespace host::render {

// The source index under the centre of destination index `d` (0 <= d < dst_size) when
// `src_size` pixels are stretched to `dst_size`. Drawing and click mapping both use it, so a
// pixel that shows part of a mouse area is a pixel that clicks it.
int nearest_source(int d, int dst_size, int src_size);

// `src` stretched to width × height (both positive).
Image scale_nearest(const Image& src, int width, int height);

}  // namespace host::render
