// Where a gauge sits in its window and how window pixels map back to the gauge's own: the
// gauge is stretched from its background bitmap's size to the size its line gives.
#pragma once

#include <optional>

#include "host/panel/panel_cfg.h"
#include "host/render/image.h"

namespace host::panel {

struct Point {
    int x = 0, y = 0;
};

struct Placement {
    render::Rect place;                       // in window pixels
    int native_width = 0, native_height = 0;  // the gauge's background bitmap

    // The gauge pixel drawn at window pixel (x, y); nullopt outside the place.
    std::optional<Point> to_gauge(int x, int y) const;
    // The window pixels that to_gauge() maps into `area` (gauge pixels): a rectangle, since the
    // mapping is monotonic on each axis; nullopt when scaling down leaves it no pixel.
    std::optional<render::Rect> to_window(const render::Rect& area) const;
    // A picture of the gauge (native size) stretched to the place's size, as it is drawn there.
    render::Image scaled(render::Image face) const;
};

// w×h when both are given; one alone keeps the aspect ratio (the other rounded, at least 1);
// neither keeps the native size. Throws InputError when the size passes
// limits::kPanelSidePixels.
Placement place_gauge(const GaugeLine& line, int native_width, int native_height);

}  // namespace host::panel
