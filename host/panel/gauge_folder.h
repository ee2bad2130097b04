// Where a panel.cfg's files come from: modules from the gauges folder (the aircraft's panel
// folder beside the simulator's `gauges` folder) or the panel folder, bitmaps from the panel
// folder; names match in any case, as on the simulator's file system.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"

namespace host::panel {

// DIR/RELATIVE ('/' between names, as confined_path gives it), each name matched in any
// case: the first in name order. nullopt when it is not there.
std::optional<std::filesystem::path> find_inside(const std::filesystem::path& dir, const std::string& relative);

struct FoundModule {
    std::string path;  // the file loaded
    std::unique_ptr<GaugeHost> gauge;
    std::string bitmap_dir;  // bitmaps the module lacks (a native build's), or empty
};

// A folder modules are looked for in, and how far a module path may climb out of it.
struct ModuleDir {
    std::string path;
    int climb = 0;  // its depth inside --root
};

// How many folders deep `dir` lies inside `root`; nullopt when it is not inside (or either
// is empty). Both are taken as absolute paths with their links followed.
std::optional<int> depth_inside(const std::string& dir, const std::string& root);

// NAME.gau, the real module; if there is none, NAME.so, a native build of it, with its
// bitmaps in NAME/<lower-case hex id>.bmp; each folder of `dirs` in turn, those a climbing
// `name` would leave --root by skipped. `name` is a confined path. Throws InputError when neither is there, naming an XML gauge set (NAME.cab
// or a NAME folder of .xml files) when that is what is there; HostError when the file does
// not load.
FoundModule load_from_gauges(const std::vector<ModuleDir>& dirs, const std::string& name);

// `gauges` beside the folder holding the panel.cfg: panel/panel.cfg -> gauges/.
std::string default_gauges_dir(const std::string& panel_cfg);

}  // namespace host::panel
