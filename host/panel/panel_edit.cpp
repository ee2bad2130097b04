#include "host/panel/panel_edit.h"

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <map>
#include <set>

#include "host/base/ascii_case.h"
#include "host/base/bounded_file.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/panel/panel_cfg.h"

namespace host::panel {
namespace {

// A line of the text as byte offsets: its content [begin, end) and the start of the next.
struct Span {
    std::size_t begin = 0, end = 0, next = 0;
};

std::vector<Span> lines_of(const std::string& text) {
    std::vector<Span> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        Span s{at, nl == std::string::npos ? text.size() : nl, nl == std::string::npos ? text.size() : nl + 1};
        if (nl != std::string::npos && s.end > at && text[s.end - 1] == '\r') --s.end;
        lines.push_back(s);
        at = s.next;
    }
    // Notepad's byte-order mark belongs to no line's text.
    if (!lines.empty() && text.compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].begin = std::min<std::size_t>(3, lines[0].end);
    return lines;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// [b, e) without the spaces and tabs at either end.
std::pair<std::size_t, std::size_t> trimmed(const std::string& text, std::size_t b, std::size_t e) {
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return {b, e};
}

// A gauge line of the window, as the reader takes it: where its value's fields are.
struct Found {
    std::size_t line = 0;                   // index into the lines
    std::size_t value = 0, value_end = 0;   // after '=' up to the comment
};

struct WindowLines {
    bool found = false;
    std::size_t header = 0;  // the section's header line
    std::map<std::string, Found> gauges;  // by lower-case key, the first of each
    std::size_t last = 0;    // the last gauge line (or the header)
    int highest = -1;        // the highest gauge number
};

// The comment's start within [b, e): `//` or `;`.
std::size_t comment_at(const std::string& text, std::size_t b, std::size_t e) {
    std::size_t at = e;
    std::size_t slash = text.find("//", b), semi = text.find(';', b);
    if (slash < at) at = slash;
    if (semi < at) at = semi;
    return at;
}

bool is_gauge_key(const std::string& key) {
    return key.size() > 5 && key.size() <= 9 && key.compare(0, 5, "gauge") == 0 &&
           key.find_first_not_of("0123456789", 5) == std::string::npos;
}

// The first [WindowNN] section of `number` and its gauge lines, read as panel_cfg reads them.
WindowLines find_window(const std::string& text, const std::vector<Span>& lines, int number) {
    WindowLines w;
    bool inside = false;
    const std::string wanted = ascii_lower(window_section(number));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Span& s = lines[i];
        if (s.end - s.begin > limits::kPanelCfgLineBytes) continue;
        std::size_t stop = comment_at(text, s.begin, s.end);
        auto [b, e] = trimmed(text, s.begin, stop);
        if (b == e) continue;
        if (text[b] == '[') {
            std::string name = ascii_lower(text.substr(b, e - b));
            auto [nb, ne] = trimmed(name, 1, name.size() > 1 && name.back() == ']' ? name.size() - 1 : 1);
            std::string bare = "[" + name.substr(nb, ne - nb) + "]";
            // "[window7]" and "[Window07]" are one section to the reader; the first one counts.
            std::optional<int> n;
            if (bare.compare(0, 7, "[window") == 0 && bare.size() > 8 &&
                bare.find_first_not_of("0123456789", 7) == bare.size() - 1 && bare.size() - 8 <= 2)
                n = std::stoi(bare.substr(7, bare.size() - 8));
            inside = !w.found && n && ascii_lower(window_section(*n)) == wanted;
            if (inside) {
                w.found = true;
                w.header = w.last = i;
            }
            continue;
        }
        if (!inside) continue;
        std::size_t eq = text.find('=', b);
        if (eq >= e) continue;
        auto [kb, ke] = trimmed(text, b, eq);
        std::string key = ascii_lower(text.substr(kb, ke - kb));
        if (!is_gauge_key(key) || w.gauges.count(key)) continue;
        w.gauges[key] = Found{i, eq + 1, stop};
        w.last = i;
        w.highest = std::max(w.highest, std::stoi(key.substr(5)));
    }
    return w;
}

// Field [b, e) spans of a value, split at commas.
std::vector<std::pair<std::size_t, std::size_t>> fields_of(const std::string& text, std::size_t b, std::size_t e) {
    std::vector<std::pair<std::size_t, std::size_t>> fields;
    for (std::size_t at = b;;) {
        std::size_t comma = text.find(',', at);
        if (comma >= e) {
            fields.emplace_back(at, e);
            return fields;
        }
        fields.emplace_back(at, comma);
        at = comma + 1;
    }
}

// What follows each comma in this line: "," or ", ", to write a new field the same way.
std::string separator_of(const std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& fields) {
    if (fields.size() < 2) return ", ";
    auto [b, e] = fields[1];
    std::size_t t = b;
    while (t < e && blank(text[t])) ++t;
    return "," + text.substr(b, t - b);
}

// The line's value with the numbers given in place of the fields' numbers: x, y, width,
// height are fields 1 to 4; a missing one is written after the last field, an empty one
// between them left empty.
std::string renumbered(const std::string& text, const Found& f, const GaugeNumbers& n) {
    auto fields = fields_of(text, f.value, f.value_end);
    const std::optional<int> wanted[] = {n.x, n.y, n.width, n.height};
    std::size_t last = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (wanted[i]) last = i + 1;
    std::string sep = separator_of(text, fields);
    std::string value = text.substr(f.value, f.value_end - f.value);
    // The end of the last field's text, where missing fields go (before the comment's spaces).
    auto [tail_b, tail_e] = trimmed(text, fields.back().first, fields.back().second);
    std::size_t tail = (tail_b == tail_e ? fields.back().first : tail_e) - f.value;
    std::string appended;
    for (std::size_t i = fields.size(); i <= last; ++i)
        appended += sep + (wanted[i - 1] ? std::to_string(*wanted[i - 1]) : std::string());
    value.insert(tail, appended);
    // Later fields first, so the earlier offsets hold.
    for (std::size_t i = std::min(fields.size(), std::size_t{5}); i-- > 1;) {
        if (!wanted[i - 1]) continue;
        auto [b, e] = trimmed(text, fields[i].first, fields[i].second);
        if (b == e) b = e = fields[i].first;
        value.replace(b - f.value, e - b, std::to_string(*wanted[i - 1]));
    }
    return value;
}

std::string gauge_key(int number) {
    std::string digits = std::to_string(number);
    return "gauge" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
}

// The file's own line end: its first one; CRLF, as Windows writes it, in a file with none.
std::string line_end_of(const std::string& text) {
    std::size_t nl = text.find('\n');
    if (nl == std::string::npos) return "\r\n";
    return nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

std::string added_text(const PanelEdits::Added& a, const std::string& key, const std::string& sep) {
    std::string line = key + "=" + a.module + "!" + a.gauge + sep + std::to_string(a.x) + sep + std::to_string(a.y);
    if (a.width || a.height)
        line += sep + (a.width ? std::to_string(*a.width) : "") + (a.height ? sep + std::to_string(*a.height) : "");
    return line;
}

}  // namespace

std::string edit_panel_text(const std::string& text, const PanelEdits& edits) {
    std::vector<Span> lines = lines_of(text);
    WindowLines w = find_window(text, lines, edits.window);
    if (!w.found) throw InputError("no " + window_section(edits.window) + " in the file");
    std::set<std::string> named;
    auto lookup = [&](const std::string& key) -> const Found& {
        std::string lower = ascii_lower(key);
        auto it = w.gauges.find(lower);
        if (it == w.gauges.end())
            throw InputError("no gauge line '" + printable(key, limits::kQuotedBytes) + "' in " +
                             window_section(edits.window));
        if (!named.insert(lower).second) throw InputError(lower + " is named twice in one save");
        return it->second;
    };
    // Each line's new text, by line index; an empty optional takes the line out.
    std::map<std::size_t, std::optional<std::string>> replaced;
    for (const PanelEdits::Changed& c : edits.changed) {
        const Found& f = lookup(c.key);
        const Span& s = lines[f.line];
        replaced[f.line] = text.substr(s.begin, f.value - s.begin) + renumbered(text, f, c.numbers) +
                           text.substr(f.value_end, s.end - f.value_end);
    }
    for (const std::string& key : edits.removed) replaced[lookup(key).line] = std::nullopt;

    std::string sep = ", ", eol = line_end_of(text);
    if (w.last != w.header) {
        const Span& s = lines[w.last];
        const Found& f = std::find_if(w.gauges.begin(), w.gauges.end(),
                                      [&](const auto& g) { return g.second.line == w.last; })->second;
        sep = separator_of(text, fields_of(text, f.value, f.value_end));
        if (s.next > s.end) eol = text.substr(s.end, s.next - s.end);
    }
    std::string inserted;
    int number = w.highest;
    for (const PanelEdits::Added& a : edits.added) inserted += added_text(a, gauge_key(++number), sep) + eol;

    std::string out;
    out.reserve(text.size() + inserted.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Span& s = lines[i];
        auto r = replaced.find(i);
        if (r == replaced.end()) {
            out.append(text, at, s.next - at);
        } else if (r->second) {
            out.append(text, at, s.begin - at);
            out += *r->second;
            out.append(text, s.end, s.next - s.end);
        } else if (s.next == s.end && !out.empty() && i > 0) {
            // The last line has no line end: the one before it goes with it.
            out.append(text, at, s.begin - at);
            out.erase(out.size() - (lines[i - 1].next - lines[i - 1].end));
        } else {
            out.append(text, at, s.begin - at);  // only a byte-order mark before the first line
        }
        at = s.next;
        if (i == w.last && !inserted.empty()) {
            bool open = s.next == s.end;  // a last line with no line end gets one before the new lines
            if (open) out += eol;
            out += open ? inserted.substr(0, inserted.size() - eol.size()) : inserted;
        }
    }
    return out;
}

std::string backup_path(const std::string& path) {
    for (int n = 1; n <= limits::kPanelBackups; ++n) {
        std::string candidate = path + ".bak" + (n == 1 ? std::string() : std::to_string(n));
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    }
    throw HostError(path + ": " + std::to_string(limits::kPanelBackups) +
                    " backups beside it already (.bak to .bak" + std::to_string(limits::kPanelBackups) +
                    "); move some away to save again");
}

namespace {

// `fresh`: a new file only ("x": O_EXCL), so a backup never overwrites anything.
void write_whole(const std::string& path, const std::string& text, bool fresh) {
    std::FILE* f = std::fopen(path.c_str(), fresh ? "wbx" : "wb");
    if (f == nullptr) throw HostError(path + ": cannot be written");
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw HostError(path + ": cannot be written");
}

}  // namespace

std::string save_panel_text(const std::string& path, const std::string& base, const std::string& edited) {
    std::vector<uint8_t> bytes = read_bounded_file(path, limits::kPanelCfgBytes, "panel.cfg");
    if (std::string(bytes.begin(), bytes.end()) != base)
        throw PanelChanged(path + " changed on disk since it was read; reload to edit it as it is now");
    std::string backup = backup_path(path);
    write_whole(backup, base, true);
    write_whole(path, edited, false);
    return backup;
}

}  // namespace host::panel
