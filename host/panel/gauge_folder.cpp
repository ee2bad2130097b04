/*
 * Finds a panel's gauge modules on disk and loads them. find_inside walks a '/'-separated name one
 * part at a time through entry, which falls back to a match that ignores case. load_from_gauges
 * uses it to try the folders a name may climb from, and when no module turns up it looks again for
 * an XML gauge set so that the error can say so. depth_inside gives a folder's depth below a root,
 * the kind of number load_from_gauges compares with the leading "../" steps of a name.
 */
#include "host/panel/gauge_folder.h"

#include <sstream>

#include "host/base/ascii_case.h"
#include "host/base/input_error.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/gauge/gauge_loader.h"
#include "host/panel/panel_cfg.h"

namespace host::panel {

namespace fs = std::filesystem;

namespace {

// DIR/NAME, or the entry of DIR whose name differs only in case (the simulator's file
// system ignores case, so panel.cfg files are written either way): the first in name order.
std::optional<fs::path> entry(const fs::path& dir, const std::string& name) {
    std::error_code error;
    // The exact spelling wins at once, so the folder is listed only when the case differs.
    if (fs::exists(dir / name, error)) return dir / name;
    std::optional<std::string> found;
    std::size_t seen = 0;
    // Errors go into `error` instead of being thrown: a folder that can't be read ends the loop
    // and counts as having no match. The entry limit bounds the time spent in a huge folder.
    for (fs::directory_iterator it(dir, error), end; !error && it != end && seen < limits::kGaugeFolderEntries;
         it.increment(error), ++seen) {
        std::string candidate = it->path().filename().string();
        // Listing order is unspecified, so the smallest name is kept: with ALT.gau and Alt.gau
        // present, a search for alt.gau gives ALT.gau, as 'L' sorts before 'l'.
        if (ascii_lower(candidate) == ascii_lower(name) && (!found || candidate < *found)) found = candidate;
    }
    if (!found) return std::nullopt;
    return dir / *found;
}

// A folder of XML gauges: one holding a .xml file.
bool holds_xml(const fs::path& dir) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) return false;
    std::size_t seen = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end && seen < limits::kGaugeFolderEntries;
         it.increment(error), ++seen)
        if (ascii_lower(it->path().extension().string()) == ".xml") return true;
    return false;
}

std::string shown(const fs::path& path) { return printable(path.string(), limits::kErrorLineBytes / 4); }

}  // namespace

std::optional<fs::path> find_inside(const fs::path& dir, const std::string& relative) {
    fs::path at = dir;
    std::istringstream in(relative);
    for (std::string part; std::getline(in, part, '/');) {
        // Each part is matched in the folder found so far, so the result carries the spelling on
        // disk. One missing part ends the whole search.
        std::optional<fs::path> next = entry(at, part);
        if (!next) return std::nullopt;
        at = *next;
    }
    return at;
}

std::optional<int> depth_inside(const std::string& dir, const std::string& root) {
    if (dir.empty() || root.empty()) return std::nullopt;
    std::error_code error;
    // Both paths are made canonical first because lexically_relative below compares names only and
    // follows no links.
    fs::path d = fs::weakly_canonical(fs::absolute(dir, error), error);
    if (error) return std::nullopt;
    fs::path r = fs::weakly_canonical(fs::absolute(root, error), error);
    if (error) return std::nullopt;
    fs::path inside = d.lexically_relative(r);
    // With root /sim, /sim/plane/panel gives "plane/panel", depth 2, and /sim itself gives ".",
    // depth 0; /other gives "../other" and is refused.
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    int depth = 0;
    for (const fs::path& part : inside)
        if (part != "." && !part.empty()) ++depth;
    return depth;
}

FoundModule load_from_gauges(const std::vector<ModuleDir>& all, const std::string& name) {
    std::vector<std::string> dirs;
    for (const ModuleDir& d : all)
        if (climb_of(name) <= d.climb) dirs.push_back(d.path);
    // A folder is tried for both forms before the next one, so a .so in the first folder wins over
    // a .gau in the second.
    for (const std::string& dir : dirs) {
        if (std::optional<fs::path> gau = find_inside(dir, name + ".gau"))
            return {gau->string(), load_gauge(gau->string()), ""};
        if (std::optional<fs::path> native = find_inside(dir, name + ".so")) {
            std::optional<fs::path> bitmaps = find_inside(dir, name);
            return {native->string(), load_gauge(native->string()), bitmaps ? bitmaps->string() : ""};
        }
    }
    // A second pass, made only after no folder had a module, so that an XML set in one folder
    // can't hide a module in a later one.
    for (const std::string& dir : dirs) {
        std::optional<fs::path> cab = find_inside(dir, name + ".cab");
        std::optional<fs::path> folder = find_inside(dir, name);
        if (cab || (folder && holds_xml(*folder)))
            throw InputError("'" + printable(name) + "' is an XML gauge set (" + shown(cab ? *cab : *folder) +
                             (cab ? "" : "/") + "), which the preview does not run");
    }
    std::string where;
    for (const std::string& dir : dirs) where += (where.empty() ? "" : " or ") + shown(dir);
    if (dirs.empty()) where = "a folder it may climb from inside --root";
    throw InputError("no module '" + printable(name, limits::kErrorLineBytes / 4) + "' (.gau or .so) in " + where);
}

std::string default_gauges_dir(const std::string& panel_cfg) {
    std::error_code error;
    // Made absolute first: a bare "panel.cfg" has no parent folders to step up through.
    // /sim/plane/panel/panel.cfg gives /sim/plane/gauges.
    fs::path cfg = fs::absolute(panel_cfg, error);
    if (error) cfg = panel_cfg;
    return (cfg.parent_path().parent_path() / "gauges").lexically_normal().string();
}

}  // namespace host::panel
