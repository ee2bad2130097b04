// What `render` does with its picture: writes it (-o), compares it with a saved one
// (--expect, one line either way) and draws where they differ (--diff).
#pragma once

#include <ostream>
#include <string>

#include "host/render/image.h"

namespace gaugehost {

// render's --expect SAVED.png [--diff DIFF.png].
struct PictureCheck {
    std::string expect;  // empty: nothing to compare with
    std::string diff;    // empty: no picture of the differences
};

// Writes the picture to `output` unless empty, then compares it as `check` asks; throws
// HostError with the one line when it differs.
void deliver_picture(const PictureCheck& check, const host::render::Image& picture, const std::string& output,
                     std::ostream& out);

}  // namespace gaugehost
