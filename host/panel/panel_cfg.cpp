/*
 * Turns the text of a panel.cfg into a PanelConfig and picks the windows to show from it.
 * parse_panel_cfg feeds a Reader line by line; the Reader tracks the current section, and
 * window_value hands each value to the small parsers at the top, which throw InputError on bad
 * input. The Reader catches those and files them as Problems with a line number, so one bad line
 * doesn't stop the reading. confined_path is the gate for module and background paths, and
 * climb_of relies on the form it returns. choose_windows runs on the finished config and throws
 * when nothing fits.
 */
#include "host/panel/panel_cfg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "host/base/ascii_case.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/panel/panel_vocabulary.h"

namespace host::panel {
namespace {

// Largest gauge coordinate taken: far outside any window, far from overflow when added to a size.
constexpr long long kMaxCoordinate = 1'000'000;

// Strips spaces and tabs only; text made of nothing else becomes empty.
std::string trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string quoted(const std::string& text) { return "'" + printable(text) + "'"; }

// The line without its comment: `//` or `;` to the end.
std::string without_comment(const std::string& line) {
    // npos is the largest size_t, so min picks whichever mark comes first, and a line with neither
    // is kept whole.
    return line.substr(0, std::min(line.find("//"), line.find(';')));
}

std::vector<std::string> fields_of(const std::string& value) {
    std::vector<std::string> fields;
    std::istringstream in(value);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(trim(f));
    // getline gives no field after a last comma, so it is added here: "10,20," has three fields,
    // the third empty. An empty value has no fields at all.
    if (!value.empty() && value.back() == ',') fields.emplace_back();
    return fields;
}

// A whole decimal integer in [lo, hi].
int integer(const std::string& text, long long lo, long long hi, const std::string& what) {
    // The character check comes first because strtoll would skip leading white space. Text such as
    // "1-2" passes it, but then stops strtoll early and fails the `end` test.
    bool digits = !text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos;
    errno = 0;
    char* end = nullptr;
    long long v = digits ? std::strtoll(text.c_str(), &end, 10) : 0;
    // errno catches a number too big for long long, which strtoll would otherwise return as its
    // limit.
    if (!digits || errno != 0 || end != text.c_str() + text.size())
        throw InputError(what + ": " + quoted(text) + " is not a whole number");
    if (v < lo || v > hi)
        throw InputError(what + ": " + text + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

// %g drops needless zeros, so a range reads "0.01 to 100" and not "0.010000 to 100.000000".
std::string shortest(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A decimal number in [lo, hi], as "0.750", ".5" or "1".
double decimal(const std::string& text, double lo, double hi, const std::string& what) {
    // Leaves out the letters strtod would take, so "1e3", "inf", "nan" and hex forms are refused.
    bool chars = !text.empty() && text.find_first_not_of("+-.0123456789") == std::string::npos;
    char* end = nullptr;
    double v = chars ? std::strtod(text.c_str(), &end) : 0;
    if (!chars || end != text.c_str() + text.size())
        throw InputError(what + ": " + quoted(text) + " is not a number");
    if (!(v >= lo && v <= hi))
        throw InputError(what + ": " + text + " is outside " + shortest(lo) + " to " + shortest(hi));
    return v;
}

// "X,Y" as two decimals; the simulator's screen fractions may reach a little past it.
Window::Fraction2 fraction_pair(const std::string& key, const std::string& value) {
    std::vector<std::string> f = fields_of(value);
    if (f.size() != 2) throw InputError(key + " takes two numbers, X,Y");
    return {decimal(f[0], -10, 10, key), decimal(f[1], -10, 10, key)};
}

// An empty field is one the line does not give.
std::optional<int> optional_integer(const std::string& text, long long lo, long long hi, const std::string& what) {
    if (text.empty()) return std::nullopt;
    return integer(text, lo, hi, what);
}

// "gauge" followed by one to four digits, as the simulator numbers them.
bool is_gauge_key(const std::string& key) {
    return key.size() > 5 && key.size() <= 9 && key.compare(0, 5, "gauge") == 0 &&
           key.find_first_not_of("0123456789", 5) == std::string::npos;
}

// PREFIX followed by digits -> the number; nullopt for another name. Throws past 99.
std::optional<int> numbered(const std::string& name, const std::string& prefix, const std::string& what) {
    // "window07" gives 7, while "window" and "window titles" give nullopt and the caller may try
    // another meaning. "window100" has the right form but is out of range, so integer throws.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
        return std::nullopt;
    return integer(name.substr(prefix.size()), 0, 99, what);
}

void check_module_name(const std::string& name) {
    if (name.empty()) throw InputError("gauge line names no module before '!'");
}

// Reads one gauge line; a throw leaves the window without that gauge. "Mod!Alt,10,,200" gives x
// 10, y 0 because its field is empty, width 200 and no height. Remarks that aren't faults go into
// `notes` for the caller to report.
GaugeLine gauge_line(const std::string& key, const std::string& value, int line, int up,
                     std::vector<std::string>& notes) {
    std::vector<std::string> f = fields_of(value);
    if (f.size() < 3) throw InputError(key + " takes Module!Gauge, x, y[, w[, h]]");
    GaugeLine g;
    g.key = key;
    g.line = line;
    auto bang = f[0].find('!');
    if (bang == std::string::npos) {
        // FS98 named a gauge Module.Gauge; gauge names hold no dot, module names may.
        auto dot = f[0].rfind('.');
        if (dot == std::string::npos) throw InputError(key + ": " + quoted(f[0]) + " is not Module!Gauge");
        bang = dot;
        notes.push_back(key + ": " + quoted(f[0]) + " is the FS98 form Module.Gauge, read as " +
                        quoted(trim(f[0].substr(0, dot)) + "!" + trim(f[0].substr(dot + 1))));
    }
    std::string module = trim(f[0].substr(0, bang));
    g.gauge = trim(f[0].substr(bang + 1));
    check_module_name(module);
    // `up` is how many folders the module path may climb out of the gauges folder; the stored name
    // may therefore begin with "../".
    g.module = confined_path(module, "gauges folder", up);
    if (g.gauge.empty()) throw InputError(key + ": no gauge name after '!'");
    g.x = optional_integer(f[1], -kMaxCoordinate, kMaxCoordinate, key + " x").value_or(0);
    g.y = optional_integer(f[2], -kMaxCoordinate, kMaxCoordinate, key + " y").value_or(0);
    if (f.size() > 3) g.width = optional_integer(f[3], 1, limits::kPanelSidePixels, key + " width");
    if (f.size() > 4) g.height = optional_integer(f[4], 1, limits::kPanelSidePixels, key + " height");
    // The parameter may hold commas of its own, so the fields from the sixth on are joined again:
    // "M!G,1,2,3,4,a, b" gives "a,b", without the spaces around each field.
    for (std::size_t i = 5; i < f.size(); ++i) g.parameter += (i > 5 ? "," : "") + f[i];
    return g;
}

render::Rgb colour(const std::string& value) {
    std::vector<std::string> f = fields_of(value);
    if (f.size() != 3) throw InputError("background_color takes R,G,B");
    auto part = [&](int i, const char* name) {
        // The range 0 to 255 is checked before the cast, so no value wraps in the uint8_t.
        return static_cast<uint8_t>(integer(f[static_cast<std::size_t>(i)], 0, 255, std::string("background_color ") + name));
    };
    return render::Rgb{part(0, "red"), part(1, "green"), part(2, "blue")};
}

// The background keys a window may hold.
constexpr const char* kBackgroundKeys[] = {"file", "file_1024", "file_1024_night"};

// Holds the state between lines: the kind of section, the window being filled and the keys it has
// already had. Call line() for each line in file order, then finish() once, as it moves the config
// out.
class Reader {
public:
    Reader(std::string name, Climb climb) : climb_(climb) { config_.name = std::move(name); }

    void line(const std::string& raw, int number) {
        // Set before anything else, since add() stamps each problem with it.
        number_ = number;
        if (raw.size() > limits::kPanelCfgLineBytes)
            return error("line longer than " + std::to_string(limits::kPanelCfgLineBytes) + " bytes (ignored)");
        // The comment is cut before the line is split, so a value can't contain "//" or ';'.
        std::string text = trim(without_comment(raw));
        if (text.empty()) return;
        if (text.front() == '[') return section(text);
        // Splits at the first '=', so a value may hold more of them. Keys are lower-cased here and
        // compared in lower case from then on; values keep their case.
        auto eq = text.find('=');
        if (eq == std::string::npos) return warn("not a key=value line (ignored)");
        std::string key = ascii_lower(trim(text.substr(0, eq)));
        std::string value = trim(text.substr(eq + 1));
        switch (kind_) {
            case Section::none:
                return warn("key " + quoted(key) + " outside any section (ignored)");
            case Section::unknown:
            case Section::repeated:
                return;  // said once, at its header
            case Section::titles:
                return title(key, value);
            case Section::window:
                return window_key(key, value);
        }
    }

    PanelConfig finish() {
        // Titles are handed out only now because [Window Titles] may stand before or after the
        // windows it names. Virtual cockpits get none.
        titles_with_gap();
        for (Window& w : config_.windows)
            if (auto t = titles_.find(w.number); t != titles_.end()) w.title = t->second.first;
        return std::move(config_);
    }

private:
    enum class Section { none, window, titles, unknown, repeated };

    // Runs `read` for the current line: what it throws is an error of the line's section.
    template <class F>
    void guarded(F read) {
        try {
            read();
        } catch (const InputError& e) {
            error(e.what());
        }
    }

    // Problems belong to the window being read, or to the whole file when there is none.
    std::vector<Problem>& problems() { return current_ ? current_->problems : config_.problems; }

    void add(Problem::Level level, const std::string& what) {
        std::vector<Problem>& list = problems();
        std::size_t same = static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [&](const Problem& p) { return p.level == level; }));
        // Each list holds at most kPanelCfgWarnings messages of a level plus one closing "left
        // out" entry. That entry has the same level and is counted too, so from then on the count
        // is above the limit and nothing more is added.
        if (same > limits::kPanelCfgWarnings) return;
        std::string word = level == Problem::Level::error ? "errors" : "warnings";
        list.push_back({level, number_, same == limits::kPanelCfgWarnings ? "more " + word + " left out" : what});
    }
    void warn(const std::string& what) { add(Problem::Level::warning, what); }
    // Outside a window a line stops no window from being drawn: it is a warning there.
    void error(const std::string& what) { add(current_ ? Problem::Level::error : Problem::Level::warning, what); }

    void section(const std::string& text) {
        // Cleared first, so a faulty header is reported against the file and not the window above
        // it. With the kind set to unknown, the keys below such a header are skipped silently.
        current_ = nullptr;
        kind_ = Section::unknown;
        if (text.back() != ']')
            return warn("section header " + quoted(text) + " has no closing ']' (ignored, with the lines below it)");
        // The text starts with '[' and ends with ']', so it has at least two characters and size()
        // - 2 can't wrap.
        std::string name = ascii_lower(trim(text.substr(1, text.size() - 2)));
        if (name == "window titles") {
            kind_ = Section::titles;
            return;
        }
        std::optional<int> n;
        std::vector<Window>* list = &config_.windows;
        Window::Kind kind = Window::Kind::window;
        try {
            // Tried as a window first, then as a virtual cockpit; `list` and `kind` follow the
            // form that matched. Each list has its own numbers, so [Window01] and [VCockpit01] can
            // both exist.
            n = numbered(name, "window", "window number");
            if (!n) {
                n = numbered(name, "vcockpit", "virtual cockpit number");
                list = &config_.virtual_cockpits;
                kind = Window::Kind::virtual_cockpit;
            }
        } catch (const InputError& e) {
            return error(e.what());
        }
        if (!n) {
            if (is_quiet_section(name)) return;
            std::optional<std::string> hint = section_suggestion(name);
            return warn("unknown section " + quoted(text) + " (ignored)" + (hint ? "; " + *hint : ""));
        }
        // Compares numbers and not text, so [Window1] after [Window01] is a repeat.
        for (const Window& w : *list)
            if (w.number == *n) {
                // The simulator reads a section's keys from its first header only.
                kind_ = Section::repeated;
                return warn(section_name(w) + " given again (first at line " + std::to_string(w.line) +
                            "): the simulator reads only the first, this one is ignored");
            }
        kind_ = Section::window;
        list->push_back(Window{.kind = kind, .number = *n, .line = number_});
        // Taken after the push_back, which may move the list's windows to new memory.
        current_ = &list->back();
        // Repeated keys are judged within one window, so the record starts afresh here.
        keys_.clear();
    }

    void title(const std::string& key, const std::string& value) {
        std::optional<int> n;
        try {
            n = numbered(key, "window", "window title number");
        } catch (const InputError& e) {
            return error(e.what());
        }
        if (!n) {
            std::optional<std::string> hint = title_key_suggestion(key);
            return warn("unknown key " + quoted(key) + " in [Window Titles] (ignored)" + (hint ? "; " + *hint : ""));
        }
        // emplace keeps the first title given for a number; a later "window1" doesn't replace
        // "window01".
        titles_.emplace(*n, std::make_pair(value, number_));
    }

    // The simulator lists titles from Window00 up and stops at the first number missing.
    void titles_with_gap() {
        // Files the warning under the whole file; without this it would go to the last window
        // read.
        current_ = nullptr;
        int expected = 0;
        // The map runs in number order, so the first mismatch is the first gap. Titles 0, 1 and 3
        // give one warning, at the line of 3, that Window02 is missing. The titles themselves are
        // all kept.
        for (const auto& [n, entry] : titles_) {
            if (n != expected) {
                number_ = entry.second;
                warn("[Window Titles] has no Window" + std::string(expected < 10 ? "0" : "") +
                     std::to_string(expected) + ": the simulator stops there and lists no window from here on");
                return;
            }
            ++expected;
        }
    }

    void window_key(const std::string& key, const std::string& value) {
        Window& w = *current_;
        // The key is recorded before its value is read, so a first line with a bad value still
        // counts, and a later good one is ignored.
        auto [first, fresh] = keys_.emplace(key, number_);
        if (!fresh)
            return warn(quoted(key) + " given again in " + section_name(w) + " (first at line " +
                        std::to_string(first->second) + "): the simulator reads the first, this one is ignored");
        // A bad value becomes an error of this window, and reading goes on with the next line.
        guarded([&] { window_value(w, key, value); });
    }

    // Dispatches on the key. A throw from here becomes an error of the window, while warn()
    // reports a line that can be ignored without harm to the drawing. A key that matches no branch
    // gets a warning, unless is_behaviour_key knows it.
    void window_value(Window& w, const std::string& key, const std::string& value) {
        if (is_gauge_key(key)) {
            // Checked before the line is parsed, so the list stops at the limit and each gauge
            // line past it is an error, subject to the cap in add().
            if (w.gauges.size() == limits::kWindowGaugeLines)
                throw InputError("more than " + std::to_string(limits::kWindowGaugeLines) + " gauge lines in " +
                                 section_name(w) + " (ignored)");
            std::vector<std::string> notes;
            w.gauges.push_back(gauge_line(key, value, number_, climb_.modules, notes));
            for (const std::string& n : notes) warn(n);
        } else if (key == "size_mm") {
            std::vector<std::string> f = fields_of(value);
            // The width is required, the height is not: "512" and "512," both set the width alone.
            if (f.empty() || f.size() > 2 || f[0].empty()) throw InputError("size_mm takes W[,H]");
            w.size_width = integer(f[0], 1, limits::kPanelSidePixels, "size_mm width");
            if (f.size() == 2) w.size_height = optional_integer(f[1], 1, limits::kPanelSidePixels, "size_mm height");
        } else if (std::find(std::begin(kBackgroundKeys), std::end(kBackgroundKeys), key) != std::end(kBackgroundKeys)) {
            // Caught here to make it a warning; confined_path would throw on empty text, which
            // would be an error.
            if (value.empty()) return warn(key + "= names no bitmap (ignored)");
            w.backgrounds.push_back(Background{key, confined_path(value, "panel folder", climb_.panel), number_});
        } else if (key == "background_color") {
            w.background_color = colour(value);
        } else if (key == "position") {
            w.position = integer(value, 0, 8, "position");
        } else if (key == "visible") {
            w.visible = integer(value, 0, 1, "visible") == 1;
        } else if (key == "ident") {
            w.ident = value;
        } else if (key == "texture" && w.kind == Window::Kind::virtual_cockpit) {
            // Only the part before the first comma is kept; without a comma, find gives npos and
            // the whole value is taken. In an ordinary window this key falls through to the later
            // branches.
            w.texture = trim(value.substr(0, value.find(',')));
        } else if (is_screen_key(key)) {
            // The preview draws the same without them: a bad one is only a warning.
            try {
                screen_value(w, key, value);
            } catch (const InputError& e) {
                warn(std::string(e.what()) + " (ignored)");
            }
        } else if (!is_behaviour_key(key)) {
            std::optional<std::string> hint = window_key_suggestion(key, w.kind == Window::Kind::virtual_cockpit);
            warn("unknown key " + quoted(key) + " in " + section_name(w) + " (ignored)" + (hint ? "; " + *hint : ""));
        }
    }

    static bool is_screen_key(const std::string& key) {
        return key == "window_size" || key == "window_pos" || key == "window_size_ratio" || key == "zorder" ||
               key == "pixel_size";
    }

    static void screen_value(Window& w, const std::string& key, const std::string& value) {
        if (key == "window_size") {
            w.screen_size = fraction_pair(key, value);
        } else if (key == "window_pos") {
            w.screen_pos = fraction_pair(key, value);
        } else if (key == "window_size_ratio") {
            w.size_ratio = decimal(value, 0.01, 100, key);
        } else if (key == "zorder") {
            w.zorder = integer(value, -1000, 1000, key);
        } else {
            std::vector<std::string> f = fields_of(value);
            if (f.size() != 2) throw InputError("pixel_size takes W,H");
            // The width waits in a local until the height has been read, so a bad height leaves
            // both unset.
            int width = integer(f[0], 1, limits::kPanelSidePixels, "pixel_size width");
            w.pixel_height = integer(f[1], 1, limits::kPanelSidePixels, "pixel_size height");
            w.pixel_width = width;
        }
    }

    Climb climb_;
    int number_ = 0;
    Section kind_ = Section::none;
    PanelConfig config_;
    Window* current_ = nullptr;  // the section being read; stable: each list grows only at its back
    std::map<std::string, int> keys_;  // of the current section, with their lines
    std::map<int, std::pair<std::string, int>> titles_;  // number -> title, line
};

}  // namespace

// Problems in the text don't throw; they come back inside the config. `name` is cut to a share of
// an error line because it begins the messages built from it.
PanelConfig parse_panel_cfg(const std::string& text, const std::string& name, Climb climb) {
    Reader reader(printable(name, limits::kErrorLineBytes / 4), climb);
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Notepad saves UTF-8 with a byte-order mark.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        // getline splits at '\n' only, so a file with Windows line ends leaves a '\r' on each
        // line, which trim would not remove.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reader.line(line, number);
    }
    return reader.finish();
}

std::string window_section(int number) {
    std::string digits = std::to_string(number);
    // Pads to two digits, 3 to "[Window03]". The size test keeps the unsigned subtraction from
    // wrapping for numbers of three digits or more.
    return "[Window" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits + "]";
}

std::string section_name(const Window& window) {
    if (window.kind == Window::Kind::window) return window_section(window.number);
    std::string digits = std::to_string(window.number);
    return "[VCockpit" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits + "]";
}

// Gives "panel.cfg:12: warning: ..." for a warning; an error carries no word for its level.
std::string problem_line(const std::string& name, const Problem& problem) {
    return name + ":" + std::to_string(problem.line) + ": " +
           (problem.level == Problem::Level::warning ? "warning: " : "") + problem.what;
}

// The pointers lead into `config`, which must outlive them and keep its window list unchanged. A
// result has at least one window, as a file without any throws.
std::vector<const Window*> choose_windows(const PanelConfig& config, const WindowPick& pick) {
    const std::string& file = config.name;
    if (config.windows.empty()) {
        std::string cockpits;
        for (const Window& v : config.virtual_cockpits)
            cockpits += (cockpits.empty() ? "" : ", ") + section_name(v) +
                        (v.texture.empty() ? "" : " (texture " + printable(v.texture, limits::kQuotedBytes) + ")");
        // A long list of cockpits is cut so that the rest of the message still has room.
        if (cockpits.size() > limits::kErrorLineBytes / 2) cockpits = cockpits.substr(0, limits::kErrorLineBytes / 2) + "...";
        throw InputError(file + ": no [WindowNN] section" +
                         (cockpits.empty() ? "" : "; virtual cockpit only: " + cockpits + " (see info --panel)"));
    }
    std::vector<const Window*> chosen;
    if (pick.all) {
        // `all` is looked at first, so it overrides a number given with it.
        for (const Window& w : config.windows) chosen.push_back(&w);
        return chosen;
    }
    // Without a number the first window in file order is taken, which need not be the lowest
    // number.
    if (!pick.number) return {&config.windows.front()};
    for (const Window& w : config.windows)
        if (w.number == *pick.number) return {&w};
    std::string have;
    for (const Window& w : config.windows) have += (have.empty() ? "" : ", ") + std::to_string(w.number);
    throw InputError(file + ": no " + window_section(*pick.number) + " (windows: " + have + ")");
}

// Checks a path by its text alone, without touching the disk, and returns it with '/' separators
// and any climbs at the front. With `up` 1, "a\..\..\Mod" becomes "../Mod": the first ".." cancels
// "a" and the second climbs. With `up` 0 the same path throws.
std::string confined_path(const std::string& text, const std::string& folder, int up) {
    // A path is shown whole: it is what the author looks for in the file.
    auto path_quoted = [](const std::string& t) { return "'" + printable(t, limits::kErrorLineBytes / 4) + "'"; };
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        throw InputError(path_quoted(text) + " holds a control character");
    if (text.empty()) throw InputError("no path given");
    std::string path = text;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Looked at after '\' has become '/', so "\dir" and "\\server" are caught as well; the ':'
    // test stops drive letters such as "C:".
    if (path.front() == '/' || path.find(':') != std::string::npos)
        throw InputError(path_quoted(text) + " is an absolute path; only paths inside the " + folder + " are read");
    std::vector<std::string> parts;
    int climbed = 0;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');) {
        // Trimmed before the tests below, so " .. " counts as a climb and not as a folder name.
        part = trim(part);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." first takes back a name already read and only then uses up a climb, so each
            // "../" in the result stands before the first name. climb_of depends on that order.
            if (!parts.empty()) {
                parts.pop_back();
            } else if (climbed < up) {
                ++climbed;
            } else if (up == 0) {
                throw InputError(path_quoted(text) + " leaves the " + folder +
                                 "; only paths inside it are read (--root DIR reads them inside the simulator's folder)");
            } else {
                throw InputError(path_quoted(text) + " leaves the simulator's folder (--root); only paths inside it are read");
            }
            continue;
        }
        parts.push_back(part);
    }
    // Paths such as "a/.." or "." come out empty and would stand for the folder itself.
    if (parts.empty()) throw InputError(path_quoted(text) + " names no file inside the " + folder);
    std::string joined;
    for (int i = 0; i < climbed; ++i) joined += "../";
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i > 0 ? "/" : "") + parts[i];
    return joined;
}

// Counts the leading "../" steps, so "../../Mod" gives 2. `at` moves on only past three matched
// characters, so it can't pass the end of the string, where compare would throw.
int climb_of(const std::string& confined) {
    int n = 0;
    for (std::size_t at = 0; confined.compare(at, 3, "../") == 0; at += 3) ++n;
    return n;
}

}  // namespace host::panel
