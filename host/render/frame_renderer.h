// One frame of a gauge as a picture: the element chain drawn in order from what the host's
// draw pass reported (callback results, texts, image flags).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/render/bitmap_store.h"
#include "host/render/image.h"
#include "host/render/text_renderer.h"

namespace host::render {

// Elements the renderer could not draw, with why (a missing bitmap, an icon index out of range).
struct RenderNote {
    std::size_t element = 0;
    std::string what;
};

// The picture is the size of the first element's bitmap (the background); throws HostError
// if there is none. `views` is one draw pass over `elements`, index for index.
Image render_frame(const std::vector<ElementInfo>& elements, const std::vector<ElementView>& views,
                   BitmapStore& bitmaps, const TextRenderer& text, std::vector<RenderNote>* notes = nullptr);

// Which image of an icon a callback result selects: the result truncated toward zero;
// nullopt when it is not a number or not below the image count.
std::optional<uint32_t> icon_index(double result, uint32_t image_count);

// A slider's offset in whole pixels: value × scale rounded to the nearest (0 on an axis whose
// scale is 0); nullopt when it is not finite or lies far outside any picture.
std::optional<int> slider_offset(double value, double scale);

}  // namespace host::render
