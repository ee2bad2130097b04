// One loaded gauge, however it was named: a module file on the command line or a gauge line
// of a panel.cfg. The one record every command keeps of a gauge it loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/gauge/gauge_host.h"
#include "host/panel/placement.h"
#include "host/render/bitmap_store.h"

namespace host::panel {

struct LoadedGauge {
    std::string file;  // the module file loaded
    std::unique_ptr<GaugeHost> host;
    render::BitmapStore::Fetch fetch;    // its bitmaps; empty: the module's own resources
    std::string line;                    // a panel.cfg line ("gauge01"); empty for a module file
    std::optional<Placement> placement;  // where the line puts it: pointer steps then take window pixels
    // Drawn through `fetch`; made by whoever first needs it (the panel loader to size the
    // gauge, else the engine).
    std::unique_ptr<render::BitmapStore> bitmaps;
    int width = 0, height = 0;  // its background bitmap's size, once sized: the gauge's own pixels
};

// A module file and its bitmaps: the module's own first, then DIR/<hex id>.bmp when `bitmap_dir`
// is set. Throws as load_gauge does.
LoadedGauge load_gauge_file(const std::string& path, const std::string& bitmap_dir);

// The gauge's bitmaps, made once from `fetch`.
render::BitmapStore& bitmaps_of(LoadedGauge& gauge);

// The one place a gauge gets its size: its first element's bitmap, as the renderer draws it.
// Throws HostError naming `what` when that bitmap is missing.
void size_gauge(LoadedGauge& gauge, const std::string& what);

}  // namespace host::panel
