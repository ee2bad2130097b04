/*
 * Judges each string element by its box, without rendering the text: the box is cut to the
 * background picture, the pixels that later images cover are marked, and the text counts as in
 * sight while fewer than half are marked. Elements are taken to be drawn in index order, so only
 * higher indexes can cover a text.
 */
#include "host/render/text_sight.h"

namespace host::render {
namespace {

// The image element `i` puts on the picture, if it draws one that can cover text.
const Image* drawn_image(const ElementInfo& e, const ElementView& v, BitmapStore& bitmaps) {
    if (v.hidden()) return nullptr;
    // 64 bits wide, so that -1 can stand for no image and adding the icon index cannot wrap round
    // to another valid id; both cases are rejected below.
    int64_t id = -1;
    if (e.kind == ElementKind::kStaticImage) id = e.bitmap_id;
    if (e.kind == ElementKind::kIcon)
        if (std::optional<uint32_t> index = icon_index(v.result, e.image_count)) id = int64_t{e.bitmap_id} + *index;
    if (id < 0 || id > UINT32_MAX) return nullptr;
    return bitmaps.get(static_cast<uint32_t>(id));
}

}  // namespace

std::vector<bool> texts_in_sight(const std::vector<ElementInfo>& elements, const std::vector<ElementView>& views,
                                 BitmapStore& bitmaps) {
    std::vector<bool> in_sight(elements.size(), false);
    if (elements.empty() || views.size() != elements.size()) return in_sight;
    // Element 0 gets a default view, so its entry in `views` has no say in whether there is a
    // background.
    const Image* background = drawn_image(elements[0], ElementView{}, bitmaps);
    if (background == nullptr) return in_sight;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const ElementInfo& e = elements[i];
        if (e.kind != ElementKind::kString || views[i].hidden() || views[i].text.empty()) continue;
        Rect box = background->bounds().intersect(Rect{e.x, e.y, e.box_width, e.box_height});
        if (box.empty()) continue;
        // One flag per pixel of the clipped box, so a pixel under several images counts once.
        std::vector<bool> covered(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height));
        for (std::size_t j = i + 1; j < elements.size(); ++j) {
            const Image* over = drawn_image(elements[j], views[j], bitmaps);
            if (over == nullptr) continue;
            const ElementInfo& o = elements[j];
            // `shared` is in picture coordinates; the loops subtract the image's or the box's
            // origin to index each. Pixels equal to Rgb{} cover nothing.
            Rect shared = box.intersect(Rect{o.x, o.y, over->width, over->height});
            for (int y = shared.y; y < shared.y + shared.height; ++y)
                for (int x = shared.x; x < shared.x + shared.width; ++x)
                    if (!(over->at(x - o.x, y - o.y) == Rgb{}))
                        covered[static_cast<std::size_t>(y - box.y) * box.width + (x - box.x)] = true;
        }
        std::size_t hidden = 0;
        for (bool c : covered) hidden += c;
        // Strictly less than half: of 200 pixels, 99 covered leaves the text in sight and 100 does
        // not.
        in_sight[i] = hidden * 2 < covered.size();
    }
    return in_sight;
}

}  // namespace host::render
