#include "host/panel/gauge_folder.h"

#include <filesystem>

#include "host/cli/module_loader.h"
#include "host/cli/usage_error.h"
#include "host/printable.h"

namespace host::panel {

namespace fs = std::filesystem;

FoundModule load_from_gauges(const std::string& dir, const std::string& name) {
    std::error_code error;
    fs::path gau = fs::path(dir) / (name + ".gau");
    if (fs::exists(gau, error)) return {gau.string(), cli::load_module(gau.string()), ""};
    fs::path native = fs::path(dir) / (name + ".so");
    if (fs::exists(native, error))
        return {native.string(), cli::load_module(native.string()), (fs::path(dir) / name).string()};
    throw cli::UsageError("no module " + printable(gau.string(), limits::kErrorLineBytes / 4));
}

std::string default_gauges_dir(const std::string& panel_cfg) {
    std::error_code error;
    fs::path cfg = fs::absolute(panel_cfg, error);
    if (error) cfg = panel_cfg;
    return (cfg.parent_path().parent_path() / "gauges").lexically_normal().string();
}

}  // namespace host::panel
