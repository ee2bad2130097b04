/*
 * Paints one frame of a gauge by walking its elements in chain order onto a canvas, so later
 * elements cover earlier ones. The first element's bitmap fixes the canvas size, and without it no
 * picture is made. An element whose image or position is unusable is skipped with a note and the
 * rest is still drawn. A malformed bitmap or an exhausted budget throws from the store instead and
 * ends the whole frame.
 */
#include "host/render/frame_renderer.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "host/base/hex.h"
#include "host/render/dib.h"

namespace host::render {
namespace {

// Past this an offset only moves the bitmap out of any gauge picture.
constexpr double kMaxOffset = 1 << 20;

}  // namespace

std::optional<uint32_t> icon_index(double result, uint32_t image_count) {
    if (!std::isfinite(result)) return std::nullopt;
    // Truncation comes before the range test, so -0.5 selects image 0 while -1 is refused. With 3
    // images, 2.9 selects image 2 and 3.0 is refused.
    double index = std::trunc(result);
    if (index < 0 || index >= static_cast<double>(image_count)) return std::nullopt;
    return static_cast<uint32_t>(index);
}

std::optional<int> slider_offset(double value, double scale) {
    if (scale == 0) return 0;  // an axis without a scale never moves, whatever its value
    double offset = value * scale;
    if (!std::isfinite(offset) || std::fabs(offset) > kMaxOffset) return std::nullopt;
    // The limit above keeps this cast within int. Halves round away from zero: 5 × 0.5 = 2.5 gives
    // 3.
    return static_cast<int>(std::lround(offset));
}

Image render_frame(const std::vector<ElementInfo>& elements, const std::vector<ElementView>& views,
                   BitmapStore& bitmaps, const TextRenderer& text, std::vector<RenderNote>* notes) {
    if (elements.empty()) throw HostError("the gauge has no elements to draw");
    if (views.size() != elements.size())
        throw HostError("a draw pass of " + std::to_string(views.size()) + " elements for a chain of " +
                        std::to_string(elements.size()));
    auto note = [&](std::size_t i, std::string what) {
        if (notes != nullptr) notes->push_back({i, std::move(what)});
    };
    auto bitmap = [&](std::size_t i, int64_t id) -> const Image* {
        // The id is tested in 64 bits before it is narrowed, so one out of range cannot wrap round
        // to another bitmap's id.
        const Image* image = id < 0 || id > UINT32_MAX ? nullptr : bitmaps.get(static_cast<uint32_t>(id));
        if (image == nullptr) note(i, "no bitmap " + hex(static_cast<uint32_t>(id)));
        return image;
    };

    const ElementInfo& root = elements.front();
    // Fetched even when the root is hidden, since the canvas still needs its size.
    const Image* background = root.kind == ElementKind::kStaticImage && root.bitmap_id >= 0
                                  ? bitmaps.get(static_cast<uint32_t>(root.bitmap_id))
                                  : nullptr;
    if (background == nullptr)
        throw HostError("no background bitmap " + hex(static_cast<uint32_t>(root.bitmap_id)) +
                        " to size the picture");
    // The canvas starts black; the loop paints the background as it does other static images,
    // unless it is hidden.
    Image canvas(background->width, background->height);

    for (std::size_t i = 0; i < elements.size(); ++i) {
        const ElementInfo& e = elements[i];
        const ElementView& v = views[i];
        if (v.hidden()) continue;
        switch (e.kind) {
            case ElementKind::kStaticImage:
                if (const Image* image = bitmap(i, e.bitmap_id)) blit_keyed(canvas, *image, e.x, e.y);
                break;
            case ElementKind::kIcon: {
                std::optional<uint32_t> index = icon_index(v.result, e.image_count);
                if (!index) {
                    std::ostringstream what;
                    what << "icon image " << v.result << " is not one of its " << e.image_count;
                    note(i, what.str());
                    break;
                }
                // An icon's images have consecutive ids: bitmap_id 100 with a result of 2.7 draws
                // bitmap 102.
                if (const Image* image = bitmap(i, static_cast<int64_t>(e.bitmap_id) + *index))
                    blit_keyed(canvas, *image, e.x, e.y);
                break;
            }
            case ElementKind::kSlider: {
                std::optional<int> dx = slider_offset(v.result, e.x_scale);
                std::optional<int> dy = slider_offset(v.y_result, e.y_scale);
                // One unusable axis is enough to skip the slider, as it cannot be placed by the
                // other alone.
                if (!dx || !dy) {
                    note(i, "slider position is not a number");
                    break;
                }
                // 64-bit: the module's position plus the offset may leave the int range,
                // and then it lies off any picture anyway.
                int64_t x = int64_t{e.x} + *dx, y = int64_t{e.y} + *dy;
                // This test must come before the casts to int below, which would otherwise change
                // the position.
                if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
                    note(i, "slider placed off the picture");
                    break;
                }
                if (const Image* image = bitmap(i, e.bitmap_id))
                    blit_keyed(canvas, *image, static_cast<int>(x), static_cast<int>(y));
                break;
            }
            case ElementKind::kString:
                text.draw(canvas, Rect{e.x, e.y, e.box_width, e.box_height}, v.text,
                          TextStyle{from_colorref(e.text_colour), e.font_weight});
                break;
        }
    }
    return canvas;
}

}  // namespace host::render
