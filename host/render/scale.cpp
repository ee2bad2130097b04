/*
 * Stretches a picture by picking one source pixel for each destination pixel. The column choice is
 * the same for each row, so it is worked out once and reused.
 */
#include "host/render/scale.h"

#include <stdexcept>
#include <vector>

namespace host::render {

int nearest_source(int d, int dst_size, int src_size) {
    // floor((d + 1/2) * src / dst) in integers; sides are far below 2^31 / 2.
    long long s = (2LL * d + 1) * src_size / (2LL * dst_size);
    return static_cast<int>(s);
}

Image scale_nearest(const Image& src, int width, int height) {
    if (width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0)
        throw std::invalid_argument("scale_nearest: empty picture or size");
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) columns[x] = nearest_source(x, width, src.width);
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        int sy = nearest_source(y, height, src.height);
        for (int x = 0; x < width; ++x) out.at(x, y) = src.at(columns[x], sy);
    }
    return out;
}

}  // namespace host::render
