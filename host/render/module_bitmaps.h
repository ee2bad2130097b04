// Where a gauge's bitmaps come from: the module's own resources, then files in a folder for
// the ones it lacks (a native build carries none).
#pragma once

#include <cstdint>
#include <string>

#include "host/gauge/gauge_host.h"
#include "host/render/bitmap_store.h"

namespace host::render {

// The module's own bitmap resources first, then DIR/<lower-case hex id>.bmp if `dir` is set.
BitmapStore::Fetch bitmap_fetch(const GaugeHost& gauge, const std::string& dir);

// Path of a bitmap file in `dir`, e.g. dir/3000.bmp.
std::string bitmap_file(const std::string& dir, uint32_t id);

}  // namespace host::render
