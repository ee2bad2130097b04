/*
 * Turns a page's arrangement of one window's gauge lines into edits of the panel file's text, and
 * lists those lines for the page. Everything is measured against the text loaded at the start: its
 * hash is the version, its parsed window supplies the line keys, and the folder scan supplies the
 * modules that may be added. A save checks the version first, then each item, then builds the new
 * text in memory, parses it again and compares error counts. Only after all that does it write the
 * file and raise the reload flag. The loaded text, version and window are not updated by a save.
 */
#include "host/serve/layout_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "host/base/ascii_case.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/panel/panel_edit.h"
#include "host/panel/placement.h"
#include "host/serve/panel_session.h"

namespace host::serve {
namespace {

using nlohmann::json;

Refusal bad_input(const std::string& why) { return Refusal(Refusal::Reason::bad_input, why); }

// The text's version as the page names it back: FNV-1a, so two texts differ in it for sure
// enough to catch a page left open on an older one.
std::string version_of(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    // Sixteen hex digits and the terminating zero; the padding with zeros keeps every version the
    // same length.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// Module names in the gauges folder, as a gauge line names them: NAME of NAME.gau or NAME.so.
std::vector<std::string> modules_in(const std::string& dir) {
    // Keyed by lower-case name so that names differing only in case give one entry: of Foo.gau and
    // foo.so, Foo sorts first and is the spelling offered.
    std::map<std::string, std::string> found;  // by lower-case name: the first in name order
    std::error_code ec;
    std::size_t seen = 0;
    std::vector<std::filesystem::path> files;
    // The error code overloads keep a missing or unreadable folder from throwing: the loop ends
    // and the list holds what was read so far. The count covers every entry, not just modules, so
    // a huge folder cannot hold up the start.
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator() && seen < limits::kGaugeFolderEntries; it.increment(ec), ++seen)
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // A directory is read in no fixed order; sorting makes both the spelling kept for a duplicate
    // and the names kept under the module limit the same on every start.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::string ext = ascii_lower(f.extension().string());
        if (ext != ".gau" && ext != ".so") continue;
        std::string name = f.stem().string();
        // A name is offered only if it can stand in a gauge line unquoted: printable ASCII without
        // spaces or the characters that separate the parts of a line. Other files are passed over
        // without an error.
        bool plain = !name.empty() && name.size() <= limits::kEditNameBytes &&
                     std::all_of(name.begin(), name.end(), [](unsigned char c) {
                         return c > 0x20 && c < 0x7F && std::string_view(",;!/\\=[]").find(char(c)) == std::string_view::npos;
                     });
        if (plain && found.size() < limits::kEditModules) found.emplace(ascii_lower(name), name);
    }
    std::vector<std::string> names;
    for (auto& [lower, name] : found) names.push_back(name);
    return names;
}

// The result points into `config`, so it lives no longer than that does; a caller passing a
// temporary must copy it within the same expression, as the constructor does.
const panel::Window& window_of(const panel::PanelConfig& config, int number, const std::string& file) {
    for (const panel::Window& w : config.windows)
        if (w.number == number) return w;
    throw HostError(file + ": no " + panel::window_section(number));
}

json optional_number(const std::optional<int>& v) { return v ? json(*v) : json(nullptr); }

json rect_json(const render::Rect& r) { return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }

// A whole number in [lo, hi] from `item`'s field; absent (or null) when `optional`.
std::optional<int> number_field(const json& item, const char* name, int lo, int hi, bool optional) {
    auto it = item.find(name);
    if (it == item.end() || it->is_null()) {
        if (optional) return std::nullopt;
        throw bad_input(std::string("missing field \"") + name + "\"");
    }
    if (!it->is_number()) throw bad_input(std::string("field \"") + name + "\" must be an integer");
    double v = it->get<double>();
    // The range first: a double past it has no integer to compare with.
    if (!(v >= lo && v <= hi))
        throw bad_input(std::string("field \"") + name + "\" is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    // Numbers are judged by value and not by how they are written: 12.0 passes as 12, while 12.5
    // is refused.
    if (v != std::floor(v)) throw bad_input(std::string("field \"") + name + "\" must be an integer");
    return static_cast<int>(v);
}

std::string string_field(const json& item, const char* name) {
    auto it = item.find(name);
    if (it == item.end() || !it->is_string()) throw bad_input(std::string("field \"") + name + "\" must be a string");
    std::string s = it->get<std::string>();
    // Callers rely on the string not being empty: the gauge name check in save() reads its first
    // and last characters.
    if (s.empty() || s.size() > limits::kEditNameBytes)
        throw bad_input(std::string("field \"") + name + "\" must be 1 to " + std::to_string(limits::kEditNameBytes) +
                        " bytes");
    return s;
}

// A list of at most `most` items.
const json& list_field(const json& body, const char* name, std::size_t most) {
    // Static because a reference is returned; a missing list then reads as an empty one, so a page
    // may send just the lists it needs.
    static const json kNone = json::array();
    auto it = body.find(name);
    if (it == body.end()) return kNone;
    if (!it->is_array()) throw bad_input(std::string("field \"") + name + "\" must be a list");
    if (it->size() > most)
        throw bad_input(std::string("field \"") + name + "\" holds more than " + std::to_string(most) + " items");
    return *it;
}

// Unknown fields are refused rather than ignored, so a misspelt name cannot drop part of an edit
// while the save reports success.
void only(const json& item, std::initializer_list<const char*> fields, const char* what) {
    if (!item.is_object()) throw bad_input(std::string(what) + " must be an object");
    for (auto it = item.begin(); it != item.end(); ++it) {
        const std::string& key = it.key();
        if (std::none_of(fields.begin(), fields.end(), [&](const char* f) { return key == f; }))
            throw bad_input(std::string("unknown field \"") + printable(key, limits::kQuotedBytes) + "\" in " + what);
    }
}

// The numbers to write for a line moved to (x, y) at w×h: only those that differ from what it
// says, and of the sizes only what it needs, so a gauge with its width alone keeps only a width
// while its aspect holds. `native`: the gauge's own size, when it runs.
panel::GaugeNumbers numbers_for(const panel::GaugeLine& line, std::optional<std::pair<int, int>> native, int x, int y,
                                int w, int h) {
    panel::GaugeNumbers n;
    if (x != line.x) n.x = x;
    if (y != line.y) n.y = y;
    // The size the line gives now. It stays empty when the gauge is not running and the line lacks
    // a width or height, because the size cannot be worked out then.
    std::optional<std::pair<int, int>> now;
    if (native) {
        render::Rect p = panel::place_gauge(line, native->first, native->second).place;
        now = std::pair(p.width, p.height);
    } else if (line.width && line.height) {
        now = std::pair(*line.width, *line.height);
    }
    // A gauge that was only moved keeps its size fields as they are, including absent ones.
    if (now && *now == std::pair(w, h)) return n;
    // Tries a size on a copy of the line through the same placement the panel uses, so rounding
    // agrees with what will be shown. It dereferences `native`, so both callers test that first.
    auto derived = [&](std::optional<int> width, std::optional<int> height) {
        panel::GaugeLine t = line;
        t.width = width;
        t.height = height;
        render::Rect p = panel::place_gauge(t, native->first, native->second).place;
        return std::pair(p.width, p.height) == std::pair(w, h);
    };
    // Take a line with width 200 alone whose placement at width 300 comes to 300×150. Asked for
    // 300×150, it gets just width 300; asked for 300×140, it falls to the last branch and gets
    // both numbers.
    if (native && line.width && !line.height && derived(w, std::nullopt)) {
        n.width = w;
    } else if (native && line.height && !line.width && derived(std::nullopt, h)) {
        n.height = h;
    } else {
        // An absent number counts as different from any value, so a missing width or height is
        // written here.
        if (line.width != w) n.width = w;
        if (line.height != h) n.height = h;
    }
    return n;
}

std::size_t errors_of(const panel::Window& w) {
    return static_cast<std::size_t>(std::count_if(w.problems.begin(), w.problems.end(), [](const panel::Problem& p) {
        return p.level == panel::Problem::Level::error;
    }));
}

// Replies and messages name files without their folders.
std::string base_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Paths may climb as far as any --root lets them: the edit reads only the numbers.
constexpr panel::Climb kAnyClimb{64, 64};

}  // namespace

// Members are initialised in the order the class declares them, and the later three read
// `source_`, so it must stay declared first. A file without the served window throws here.
LayoutEdit::LayoutEdit(EditSource source)
    : source_(std::move(source)),
      version_(version_of(source_.base)),
      window_(window_of(panel::parse_panel_cfg(source_.base, source_.panel_cfg, kAnyClimb), source_.window,
                        source_.panel_cfg)),
      modules_(modules_in(source_.gauges_dir)) {}

json LayoutEdit::describe(PanelSession& session) const {
    PanelState state = session.state(0);
    json lines = json::array();
    for (const panel::GaugeLine& g : window_.gauges) {
        json line = {{"key", g.key},      {"module", g.module + "!" + g.gauge},
                     {"x", g.x},          {"y", g.y},
                     {"width", optional_number(g.width)}, {"height", optional_number(g.height)},
                     {"parameter", g.parameter}, {"gauge", -1}, {"place", nullptr}, {"native", nullptr}};
        // A line whose gauge has no place keeps the -1 and nulls set above.
        for (std::size_t i = 0; i < state.gauges.size(); ++i) {
            const GaugeState& s = state.gauges[i];
            if (s.line != g.key || !s.place) continue;
            line["gauge"] = i;
            line["place"] = rect_json(*s.place);
            line["native"] = {{"width", s.width}, {"height", s.height}};
        }
        lines.push_back(std::move(line));
    }
    return {{"file", base_name(source_.panel_cfg)}, {"window", panel::window_section(source_.window)},
            {"version", version_}, {"modules", modules_}, {"lines", lines}};
}

json LayoutEdit::save(PanelSession& session, const json& body) {
    // "client" and "seq" are let through though nothing here reads them.
    only(body, {"version", "changed", "removed", "added", "client", "seq"}, "the save");
    auto version = body.find("version");
    if (version == body.end() || !version->is_string()) throw bad_input("field \"version\" must be a string");
    if (*version != version_)
        throw Refusal(Refusal::Reason::conflict, "the page edits another version of " + base_name(source_.panel_cfg) +
                                                     "; reload the page");
    PanelState state = session.state(0);
    auto running = [&](const std::string& key) -> std::optional<std::pair<int, int>> {
        for (const GaugeState& s : state.gauges)
            if (s.line == key && s.place) return std::pair(s.width, s.height);
        return std::nullopt;
    };
    // Keys are matched in lower case, and the edits then carry the key from the file, not the
    // page's spelling.
    auto line_of = [&](const std::string& key) -> const panel::GaugeLine& {
        std::string lower = ascii_lower(key);
        for (const panel::GaugeLine& g : window_.gauges)
            if (g.key == lower) return g;
        throw bad_input("no gauge line '" + printable(key, limits::kQuotedBytes) + "' in " +
                        panel::window_section(source_.window));
    };
    const int c = limits::kEditCoordinate, side = limits::kPanelSidePixels;
    panel::PanelEdits edits{source_.window, {}, {}, {}};
    for (const json& item : list_field(body, "changed", limits::kWindowGaugeLines)) {
        only(item, {"key", "x", "y", "width", "height"}, "a changed line");
        const panel::GaugeLine& line = line_of(string_field(item, "key"));
        int x = *number_field(item, "x", -c, c, false), y = *number_field(item, "y", -c, c, false);
        int w = *number_field(item, "width", 1, side, false), h = *number_field(item, "height", 1, side, false);
        // A line sent with its present numbers yields an entry with nothing to write, yet it
        // counts in the reply's "changed".
        edits.changed.push_back({line.key, numbers_for(line, running(line.key), x, y, w, h)});
    }
    for (const json& item : list_field(body, "removed", limits::kWindowGaugeLines)) {
        if (!item.is_string()) throw bad_input("field \"removed\" must list gauge line names");
        edits.removed.push_back(line_of(item.get<std::string>()).key);
    }
    // The min keeps the unsigned subtraction from wrapping when the window already exceeds the
    // limit: with a limit of 100, 98 lines leave room for 2 and 103 leave 0. Lines removed in the
    // same save free no room.
    std::size_t room = limits::kWindowGaugeLines - std::min(limits::kWindowGaugeLines, window_.gauges.size());
    for (const json& item : list_field(body, "added", room)) {
        only(item, {"module", "gauge", "x", "y", "width", "height"}, "an added line");
        std::string module = string_field(item, "module"), gauge = string_field(item, "gauge");
        // The spelling must be exactly one that describe() listed, case included.
        if (std::find(modules_.begin(), modules_.end(), module) == modules_.end())
            throw bad_input("no module '" + printable(module, limits::kQuotedBytes) + "' in the gauges folder");
        // Unlike a module name, a gauge name may hold spaces inside.
        if (!std::all_of(gauge.begin(), gauge.end(), [](unsigned char ch) {
                return ch >= 0x20 && ch < 0x7F && std::string_view(",;!/\\=[]").find(char(ch)) == std::string_view::npos;
            }) || gauge.front() == ' ' || gauge.back() == ' ')
            throw bad_input("gauge name '" + printable(gauge, limits::kQuotedBytes) +
                            "' holds a character a gauge line cannot (, ; ! / \\ = [ ] or an end space)");
        edits.added.push_back({module, gauge, *number_field(item, "x", -c, c, false),
                               *number_field(item, "y", -c, c, false), number_field(item, "width", 1, side, true),
                               number_field(item, "height", 1, side, true)});
    }
    std::string edited = panel::edit_panel_text(source_.base, edits);
    panel::PanelConfig after = panel::parse_panel_cfg(edited, source_.panel_cfg, kAnyClimb);
    // Counted against the window as loaded, so a window that already has errors can still be
    // edited: two before and two after pass, three are refused.
    if (errors_of(window_of(after, source_.window, source_.panel_cfg)) > errors_of(window_))
        throw bad_input("the edits would leave " + panel::window_section(source_.window) + " with an error");
    std::string backup;
    try {
        // The loaded text goes along so that a file changed on disk since is noticed and answered
        // as a conflict instead of overwritten.
        backup = panel::save_panel_text(source_.panel_cfg, source_.base, edited);
    } catch (const panel::PanelChanged& e) {
        throw Refusal(Refusal::Reason::conflict, e.what());
    }
    // Reached only once the file is written; a refused save leaves the flag alone.
    want_reload();
    return {{"saved", base_name(source_.panel_cfg)}, {"backup", base_name(backup)},
            {"changed", edits.changed.size()}, {"removed", edits.removed.size()}, {"added", edits.added.size()},
            {"reload", true}};
}

}  // namespace host::serve
