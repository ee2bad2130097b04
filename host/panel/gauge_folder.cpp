#include "host/panel/gauge_folder.h"

#include <cctype>
#include <filesystem>
#include <optional>

#include "host/gauge/gauge_loader.h"
#include "host/base/input_error.h"
#include "host/base/printable.h"

namespace host::panel {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// DIR/NAME, or the entry of DIR whose name differs only in case (the simulator's file
// system ignores case, so panel.cfg files are written either way): the first in name order.
std::optional<fs::path> entry(const fs::path& dir, const std::string& name) {
    std::error_code error;
    if (fs::exists(dir / name, error)) return dir / name;
    std::optional<std::string> found;
    std::size_t seen = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end && seen < limits::kGaugeFolderEntries;
         it.increment(error), ++seen) {
        std::string candidate = it->path().filename().string();
        if (lower(candidate) == lower(name) && (!found || candidate < *found)) found = candidate;
    }
    if (!found) return std::nullopt;
    return dir / *found;
}

}  // namespace

FoundModule load_from_gauges(const std::string& dir, const std::string& name) {
    if (std::optional<fs::path> gau = entry(dir, name + ".gau"))
        return {gau->string(), load_gauge(gau->string()), ""};
    if (std::optional<fs::path> native = entry(dir, name + ".so")) {
        std::optional<fs::path> bitmaps = entry(dir, name);
        return {native->string(), load_gauge(native->string()), bitmaps ? bitmaps->string() : ""};
    }
    throw InputError("no module " +
                          printable((fs::path(dir) / (name + ".gau")).string(), limits::kErrorLineBytes / 4));
}

std::string default_gauges_dir(const std::string& panel_cfg) {
    std::error_code error;
    fs::path cfg = fs::absolute(panel_cfg, error);
    if (error) cfg = panel_cfg;
    return (cfg.parent_path().parent_path() / "gauges").lexically_normal().string();
}

}  // namespace host::panel
