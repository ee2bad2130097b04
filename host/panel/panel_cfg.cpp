#include "host/panel/panel_cfg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

#include "host/limits.h"
#include "host/base/printable.h"

namespace host::panel {
namespace {



// Largest gauge coordinate taken: far outside any window, far from overflow when added to a size.
constexpr long long kMaxCoordinate = 1'000'000;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string quoted(const std::string& text) { return "'" + printable(text) + "'"; }

// The line without its comment: `//` or `;` to the end.
std::string without_comment(const std::string& line) {
    return line.substr(0, std::min(line.find("//"), line.find(';')));
}

std::vector<std::string> fields_of(const std::string& value) {
    std::vector<std::string> fields;
    std::istringstream in(value);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(trim(f));
    if (!value.empty() && value.back() == ',') fields.emplace_back();
    return fields;
}

// A whole decimal integer in [lo, hi].
int integer(const std::string& text, long long lo, long long hi, const std::string& what) {
    bool digits = !text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos;
    errno = 0;
    char* end = nullptr;
    long long v = digits ? std::strtoll(text.c_str(), &end, 10) : 0;
    if (!digits || errno != 0 || end != text.c_str() + text.size())
        throw InputError(what + ": " + quoted(text) + " is not a whole number");
    if (v < lo || v > hi)
        throw InputError(what + ": " + text + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

// "gauge" followed by one to four digits, as the simulator numbers them.
bool is_gauge_key(const std::string& key) {
    return key.size() > 5 && key.size() <= 9 && key.compare(0, 5, "gauge") == 0 &&
           key.find_first_not_of("0123456789", 5) == std::string::npos;
}

// [WindowNN] -> NN; nullopt for another section name.
std::optional<int> window_number(const std::string& section) {
    if (section.size() <= 6 || section.compare(0, 6, "window") != 0 ||
        section.find_first_not_of("0123456789", 6) != std::string::npos)
        return std::nullopt;
    return integer(section.substr(6), 0, 99, "window number");
}

// A module is looked up by name in the gauges folder: a name that walks elsewhere is refused.
void check_module_name(const std::string& name) {
    if (name.empty()) throw InputError("gauge line names no module before '!'");
    bool path_like = name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos;
    bool control = std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (path_like || control)
        throw InputError("module " + quoted(name) + " is a path, not a module name (no '/', '\\', ':' or '..')");
}

GaugeLine gauge_line(const std::string& key, const std::string& value, int line, std::vector<std::string>& notes) {
    std::vector<std::string> f = fields_of(value);
    if (f.size() < 3) throw InputError(key + " takes Module!Gauge, x, y[, w[, h]]");
    GaugeLine g;
    g.key = key;
    g.line = line;
    auto bang = f[0].find('!');
    if (bang == std::string::npos) throw InputError(key + ": " + quoted(f[0]) + " is not Module!Gauge");
    g.module = trim(f[0].substr(0, bang));
    g.gauge = trim(f[0].substr(bang + 1));
    check_module_name(g.module);
    if (g.gauge.empty()) throw InputError(key + ": no gauge name after '!'");
    g.x = integer(f[1], -kMaxCoordinate, kMaxCoordinate, key + " x");
    g.y = integer(f[2], -kMaxCoordinate, kMaxCoordinate, key + " y");
    if (f.size() > 3) g.width = integer(f[3], 1, limits::kPanelSidePixels, key + " width");
    if (f.size() > 4) g.height = integer(f[4], 1, limits::kPanelSidePixels, key + " height");
    if (f.size() > 5) notes.push_back(key + ": fields after the height ignored");
    return g;
}

class Reader {
public:
    explicit Reader(std::string name) : name_(std::move(name)) {}

    void line(const std::string& raw, int number) {
        number_ = number;
        std::string text = trim(without_comment(raw));
        if (text.empty()) return;
        if (text.front() == '[') return section(text);
        auto eq = text.find('=');
        if (eq == std::string::npos) return warn("not a key=value line (ignored)");
        std::string key = lower(trim(text.substr(0, eq)));
        std::string value = trim(text.substr(eq + 1));
        if (kind_ == Section::none) return warn("key " + quoted(key) + " outside any section (ignored)");
        if (kind_ == Section::unknown) return;  // warned once, at its header
        if (kind_ == Section::titles) return title(key, value);
        window_key(key, value);
    }

    PanelConfig finish() {
        for (Window& w : config_.windows)
            if (auto t = titles_.find(w.number); t != titles_.end()) w.title = t->second;
        return std::move(config_);
    }

private:
    enum class Section { none, window, titles, unknown };

    void warn(const std::string& what) {
        if (config_.warnings.size() > limits::kPanelCfgWarnings) return;
        if (config_.warnings.size() == limits::kPanelCfgWarnings) {
            config_.warnings.push_back(printable(name_, limits::kErrorLineBytes / 4) + ":" + std::to_string(number_) +
                                       ": warning: more warnings left out");
            return;
        }
        config_.warnings.push_back(printable(name_, limits::kErrorLineBytes / 4) + ":" + std::to_string(number_) +
                                   ": warning: " + what);
    }

    void section(const std::string& text) {
        if (text.back() != ']') throw InputError("section header " + quoted(text) + " has no closing ']'");
        std::string name = lower(trim(text.substr(1, text.size() - 2)));
        if (name == "window titles") {
            kind_ = Section::titles;
            return;
        }
        std::optional<int> n = window_number(name);
        if (!n) {
            kind_ = Section::unknown;
            return warn("unknown section " + quoted(text) + " (ignored)");
        }
        for (const Window& w : config_.windows)
            if (w.number == *n)
                throw InputError(window_section(*n) + " given twice (first at line " + std::to_string(w.line) + ")");
        kind_ = Section::window;
        config_.windows.push_back(Window{.number = *n, .line = number_});
        keys_.clear();
    }

    void title(const std::string& key, const std::string& value) {
        std::optional<int> n = window_number(key);
        if (!n) return warn("unknown key " + quoted(key) + " in [Window Titles] (ignored)");
        titles_[*n] = value;
    }

    void window_key(const std::string& key, const std::string& value) {
        Window& w = config_.windows.back();
        auto [first, fresh] = keys_.emplace(key, number_);
        if (!fresh)
            throw InputError(quoted(key) + " given twice in " + window_section(w.number) + " (first at line " +
                             std::to_string(first->second) + ")");
        if (is_gauge_key(key)) {
            if (w.gauges.size() == limits::kWindowGauges)
                throw InputError("more than " + std::to_string(limits::kWindowGauges) + " gauges in one window");
            std::vector<std::string> notes;
            w.gauges.push_back(gauge_line(key, value, number_, notes));
            for (const std::string& n : notes) warn(n);
        } else if (key == "size_mm") {
            std::vector<std::string> f = fields_of(value);
            if (f.size() != 2) throw InputError("size_mm takes W,H");
            w.size_width = integer(f[0], 1, limits::kPanelSidePixels, "size_mm width");
            w.size_height = integer(f[1], 1, limits::kPanelSidePixels, "size_mm height");
        } else if (key == "file") {
            if (value.empty()) throw InputError("file= names no bitmap");
            w.background = value;
            w.background_line = number_;
        } else if (key == "position") {
            w.position = integer(value, 0, 8, "position");
        } else if (key == "visible") {
            w.visible = integer(value, 0, 1, "visible") == 1;
        } else if (key == "ident") {
            w.ident = value;
        } else {
            warn("unknown key " + quoted(key) + " in " + window_section(w.number) + " (ignored)");
        }
    }

    std::string name_;
    int number_ = 0;
    Section kind_ = Section::none;
    PanelConfig config_;
    std::map<std::string, int> keys_;  // of the current window, with their lines
    std::map<int, std::string> titles_;
};

}  // namespace

PanelConfig parse_panel_cfg(const std::string& text, const std::string& name) {
    Reader reader(name);
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            reader.line(line, number);
        } catch (const InputError& e) {
            throw InputError(printable(name, limits::kErrorLineBytes / 4) + ":" + std::to_string(number) + ": " +
                             e.what());
        }
    }
    return reader.finish();
}

std::string window_section(int number) {
    std::string digits = std::to_string(number);
    return "[Window" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits + "]";
}

const Window& choose_window(const PanelConfig& config, std::optional<int> number, const std::string& name) {
    std::string file = printable(name, limits::kErrorLineBytes / 4);
    if (config.windows.empty()) throw InputError(file + ": no [WindowNN] section");
    if (!number) return config.windows.front();
    for (const Window& w : config.windows)
        if (w.number == *number) return w;
    std::string have;
    for (const Window& w : config.windows) have += (have.empty() ? "" : ", ") + std::to_string(w.number);
    throw InputError(file + ": no " + window_section(*number) + " (windows: " + have + ")");
}

}  // namespace host::panel
