// Which texts of a frame a person can read: a string element drawn (not hidden, not empty)
// whose box is not mostly under the opaque pixels of images drawn after it, as a dark
// screen's mask covers the digits behind it.
#pragma once

#include <vector>

#include "host/render/frame_renderer.h"

namespace host::render {

// One entry per element, true for the string elements in sight. `views` is one draw pass over
// `elements`; throws HostError for a malformed bitmap, as render_frame does.
std::vector<bool> texts_in_sight(const std::vector<ElementInfo>& elements, const std::vector<ElementView>& views,
                                 BitmapStore& bitmaps);

}  // namespace host::render
