// Case folding in ASCII only, the way Windows compares file and module names: A-Z and a-z
// match, every other byte only itself, whatever the locale. Panel.cfg keys, script names and
// HTTP header names fold the same way.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace host {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return ascii_lower(c); });
    return out;
}

// "Gauge01" and "GAUGE01" are the same name.
constexpr bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace host
