#include "host/panel/placement.h"

#include <algorithm>
#include <string>

#include "host/limits.h"
#include "host/render/scale.h"

namespace host::panel {

std::optional<Point> Placement::to_gauge(int x, int y) const {
    if (!place.contains(x, y)) return std::nullopt;
    return Point{render::nearest_source(x - place.x, place.width, native_width),
                 render::nearest_source(y - place.y, place.height, native_height)};
}

Placement place_gauge(const GaugeLine& line, int native_width, int native_height) {
    long long width = line.width.value_or(native_width);
    long long height = native_height;
    if (line.height)
        height = *line.height;
    else if (line.width)
        height = std::max(1LL, (2LL * *line.width * native_height + native_width) / (2LL * native_width));
    if (width > limits::kPanelSidePixels || height > limits::kPanelSidePixels)
        throw cli::UsageError(line.key + ": drawn " + std::to_string(width) + "x" + std::to_string(height) +
                              ", larger than " + std::to_string(limits::kPanelSidePixels) + " pixels a side");
    return Placement{render::Rect{line.x, line.y, static_cast<int>(width), static_cast<int>(height)}, native_width,
                     native_height};
}

}  // namespace host::panel
