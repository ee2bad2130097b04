/*
 * Cuts a module's small bitmaps out of its finished faceplate, or fills them with one colour. For
 * a key, the plain patch comes first and is the starting image for each variant, which then takes
 * over just the nearby pixels that its own rendering changed.
 */
#include "art/artwork.h"

#include <algorithm>
#include <stdexcept>

#include "art/palette.h"

namespace art {

Bitmap plate_patch(std::uint16_t id, const Canvas& plate, Box area, int bits) {
    return Bitmap{id, plate.crop(area), bits, {}, {}};
}

Bitmap uniform(std::uint16_t id, int w, int h, Rgb colour, int bits) {
    return Bitmap{id, Canvas(w, h, colour), bits, {}, {}};
}

std::vector<Bitmap> key_images(const KeyDef& key, const Canvas& plate, const Canvas& drawn,
                               const FaceplateFn& draw,
                               const std::vector<KeyOverride>& variants, const std::vector<int>& bits) {
    if (bits.size() != variants.size() + 1) throw std::logic_error("one depth per image");
    std::vector<Bitmap> out;
    out.push_back(plate_patch(key.id, plate, key.icon, bits[0]));
    // The patch's own colours stay exact, so everything around the key keeps matching
    // the faceplate even if the new pixels need quantising.
    const std::vector<Rgb> keep = distinct_colours(out[0].image);
    const Box changed = key.face.grown(kKeyMargin);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        Canvas full = draw(variants[i]);
        Canvas img = out[0].image;
        // Untouched pixels must compare equal, so the test uses two unreduced drawings; the plate
        // has already lost colours. The icon test keeps the writes inside img.
        for (int y = changed.y0; y <= changed.y1; ++y)
            for (int x = changed.x0; x <= changed.x1; ++x)
                if (key.icon.contains(x, y) && !(full.at(x, y) == drawn.at(x, y)))
                    img.set(x - key.icon.x0, y - key.icon.y0, full.at(x, y));
        // Ids run on from the key's own: with key.id 100 the second variant (i = 1) becomes 102
        // and uses bits[2].
        out.push_back(Bitmap{std::uint16_t(key.id + i + 1), std::move(img), bits[i + 1], {}, keep});
    }
    return out;
}

}  // namespace art
