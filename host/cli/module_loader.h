// Opens a module file the way its extension says and finds its bitmaps: what every gaugehost
// command that takes a module shares.
#pragma once

#include <memory>
#include <string>

#include "host/module_runtime.h"
#include "host/render/frame_renderer.h"

namespace host::cli {

// .gau: the real 32-bit module under emulation; .so: a native build. Throws UsageError for
// another extension, HostError when the file does not load.
std::unique_ptr<ModuleRuntime> load_module(const std::string& path);

// The module's own bitmap resources first, then DIR/<lower-case hex id>.bmp if `dir` is set.
render::BitmapStore::Fetch bitmap_fetch(const ModuleRuntime& runtime, const std::string& dir);

// Path of a bitmap file in `dir`, e.g. dir/3000.bmp.
std::string bitmap_file(const std::string& dir, uint32_t id);

}  // namespace host::cli
