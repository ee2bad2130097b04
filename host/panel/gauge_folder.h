// Where a panel.cfg's modules come from: the gauges folder, as the simulator keeps them
// (the aircraft's panel folder beside the simulator's `gauges` folder).
#pragma once

#include <memory>
#include <string>

#include "host/gauge/gauge_host.h"

namespace host::panel {

struct FoundModule {
    std::string path;  // the file loaded
    std::unique_ptr<GaugeHost> gauge;
    std::string bitmap_dir;  // bitmaps the module lacks (a native build's), or empty
};

// DIR/NAME.gau, the real module; if there is none, DIR/NAME.so, a native build of it, with
// its bitmaps in DIR/NAME/<lower-case hex id>.bmp. Names match in any case, as on the
// simulator's file system. Throws InputError when neither is there, HostError when the
// file does not load. `name` is a checked module name.
FoundModule load_from_gauges(const std::string& dir, const std::string& name);

// `gauges` beside the folder holding the panel.cfg: panel/panel.cfg -> gauges/.
std::string default_gauges_dir(const std::string& panel_cfg);

}  // namespace host::panel
