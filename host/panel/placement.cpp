/*
 * Works out where a gauge is drawn in its window and converts between window pixels and the
 * gauge's own. place_gauge builds a Placement from a panel.cfg line and the bitmap's size;
 * to_gauge then maps a window point to the gauge, and to_window maps a gauge area back. Both go
 * through render::nearest_source, so the two directions agree.
 */
#include "host/panel/placement.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/limits.h"
#include "host/render/scale.h"

namespace host::panel {

std::optional<Point> Placement::to_gauge(int x, int y) const {
    if (!place.contains(x, y)) return std::nullopt;
    return Point{render::nearest_source(x - place.x, place.width, native_width),
                 render::nearest_source(y - place.y, place.height, native_height)};
}

namespace {

// The destination pixels [first, last] of a side of `dst` pixels whose source pixel lies in
// [lo, hi] of `src`; first > last when there are none.
std::pair<int, int> covering(int dst, int src, long long lo, long long hi) {
    // These start values already read as empty: when no d matches, first stays at dst and last at
    // -1, which to_window takes as nothing to show.
    int first = dst, last = -1;
    for (int d = 0; d < dst; ++d) {
        long long s = render::nearest_source(d, dst, src);
        if (s < lo || s > hi) continue;
        first = std::min(first, d);
        last = d;
    }
    return {first, last};
}

}  // namespace

std::optional<render::Rect> Placement::to_window(const render::Rect& area) const {
    if (area.empty()) return std::nullopt;
    // The far edge is summed in long long because x + width - 1 can pass the range of int.
    auto [x0, x1] = covering(place.width, native_width, area.x, static_cast<long long>(area.x) + area.width - 1);
    auto [y0, y1] = covering(place.height, native_height, area.y, static_cast<long long>(area.y) + area.height - 1);
    if (x0 > x1 || y0 > y1) return std::nullopt;
    return render::Rect{place.x + x0, place.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

render::Image Placement::scaled(render::Image face) const {
    if (face.width == place.width && face.height == place.height) return face;
    return render::scale_nearest(face, place.width, place.height);
}

Placement place_gauge(const GaugeLine& line, int native_width, int native_height) {
    long long width = native_width, height = native_height;
    if (line.width && line.height) {
        width = *line.width;
        height = *line.height;
    } else if (line.width) {
        width = *line.width;
        // Adding half the divisor rounds to nearest: a 300x200 gauge given width 100 gets (40000 +
        // 300) / 600 = 67. A very flat gauge would come out as 0, hence the minimum of 1.
        height = std::max(1LL, (2LL * *line.width * native_height + native_width) / (2LL * native_width));
    } else if (line.height) {
        height = *line.height;
        width = std::max(1LL, (2LL * *line.height * native_width + native_height) / (2LL * native_height));
    }
    // Compared while still long long, so a huge computed side is refused before it is narrowed to
    // int.
    if (width > limits::kPanelSidePixels || height > limits::kPanelSidePixels)
        throw InputError(line.key + ": drawn " + std::to_string(width) + "x" + std::to_string(height) +
                              ", larger than " + std::to_string(limits::kPanelSidePixels) + " pixels a side");
    return Placement{render::Rect{line.x, line.y, static_cast<int>(width), static_cast<int>(height)}, native_width,
                     native_height};
}

}  // namespace host::panel
