#include "host/panel/placeholder.h"

#include <algorithm>

#include "host/render/text_renderer.h"

namespace host::panel {
namespace {

// A box without a size from its line: wide enough for "gauge00" in its label.
constexpr int kBoxWidth = 64, kBoxHeight = 32;
// Label lines are at most this high; a smaller box gets smaller text, a tiny one none.
constexpr int kLabelLine = 14, kSmallestLabelLine = 7;

// Colours no gauge face uses together: a marked area is plain to see on any panel.
constexpr render::Rgb kHatchDark{72, 0, 72}, kHatchLight{112, 24, 112}, kBorder{255, 0, 255},
    kLabel{255, 255, 255};

}  // namespace

render::Rect placeholder_place(const GaugeLine& line) {
    int width = line.width.value_or(line.height.value_or(kBoxWidth));
    int height = line.height.value_or(line.width.value_or(kBoxHeight));
    return render::Rect{line.x, line.y, width, height};
}

void draw_placeholder(render::Image& window, const Placeholder& p, const render::TextRenderer& text) {
    const render::Rect& r = p.place;
    render::Rect clip = r.intersect(window.bounds());
    for (int y = clip.y; y < clip.y + clip.height; ++y)
        for (int x = clip.x; x < clip.x + clip.width; ++x) {
            long long dx = static_cast<long long>(x) - r.x, dy = static_cast<long long>(y) - r.y;
            bool edge = dx == 0 || dy == 0 || dx == r.width - 1 || dy == r.height - 1;
            window.at(x, y) = edge ? kBorder : ((dx + dy) / 4) % 2 == 0 ? kHatchDark : kHatchLight;
        }
    int line_height = std::min(kLabelLine, (r.height - 2) / 2);
    if (line_height < kSmallestLabelLine || r.width < 8) return;
    render::Rect first{r.x + 2, r.y + 1, r.width - 4, line_height};
    render::Rect second{r.x + 2, r.y + 1 + line_height, r.width - 4, line_height};
    text.draw(window, first, p.line.key + " line " + std::to_string(p.line.line), {kLabel, 400});
    text.draw(window, second, p.line.module + "!" + p.line.gauge, {kLabel, 400});
}

}  // namespace host::panel
