// What each module's artwork unit produces, and the helpers both use to cut button
// and lamp images out of their faceplate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "art/bmp.h"
#include "art/panel.h"
#include "art/raster.h"
#include "art/text.h"

namespace art {

// A push key painted on a faceplate and shown again by an icon whose images are
// patches of the faceplate around it.
struct KeyDef {
    std::uint16_t id;   // the icon's first bitmap
    std::string_view label;
    Box face;           // the key's face on the faceplate
    Box icon;           // the icon's bitmap area on the faceplate
    KeyLook look;       // raised look, as painted on the faceplate
};

// One key drawn differently from the faceplate's raised look.
struct KeyOverride {
    std::uint16_t id;
    KeyState state;
    Rgb label;
};

// Draws the faceplate before colour reduction: whole, or with one key changed, where only
// that key's surroundings (face grown by kKeyMargin) need to be drawn.
using FaceplateFn = std::function<Canvas(const std::optional<KeyOverride>&)>;

// The icon's images: image 0 the faceplate patch itself, then one image per variant,
// taking from the variant's full rendering the pixels around the key (face grown by
// kKeyMargin) that differ from the unreduced faceplate `drawn`.
std::vector<Bitmap> key_images(const KeyDef& key, const Canvas& plate, const Canvas& drawn,
                               const FaceplateFn& draw,
                               const std::vector<KeyOverride>& variants, const std::vector<int>& bits);

// A patch of the (already colour-reduced) faceplate as a bitmap.
Bitmap plate_patch(std::uint16_t id, const Canvas& plate, Box area, int bits);

// A uniform bitmap.
Bitmap uniform(std::uint16_t id, int w, int h, Rgb colour, int bits);

struct Module {
    std::string_view directory;  // output sub-directory
    std::vector<Bitmap> bitmaps;
};

Module brevanolis_artwork(const Fonts& fonts);
Module tesmora_artwork(const Fonts& fonts);

}  // namespace art
