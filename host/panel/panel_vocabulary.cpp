/*
 * Answers two questions about words in a panel.cfg: whether a key or section is known but of no
 * use to a preview, and which known word a misspelt one was probably meant to be. The suggestion
 * functions build a candidate list from the tables, add numbered words using the digits the
 * misspelling ends in, let nearest_word choose, and hand the result to quoted_suggestion. The
 * tables are constant, so the calls share no changing state and can come in any order.
 */
#include "host/panel/panel_vocabulary.h"

#include <algorithm>
#include <vector>

#include "host/base/nearest_word.h"

namespace host::panel {
namespace {

// Read by the panel.cfg reader (panel_cfg.cpp), in either kind of section.
const std::vector<std::string> kReadKeys = {
    "size_mm",  "file",     "file_1024",   "file_1024_night",   "background_color", "position",
    "visible",  "ident",    "window_size", "window_pos",        "window_size_ratio", "zorder",
    "pixel_size", "texture",
};

// Known to the simulator; nothing for a preview to draw.
const std::vector<std::string> kBehaviourKeys = {
    "type", "nomenu", "child_3d", "render_3d_window", "alpha_blend", "always_visible",
};

// Lower case, because lookups compare exactly and the caller passes a lowered name without
// brackets.
const std::vector<std::string> kQuietSections = {"views", "color", "default view"};

// The digits a numbered word ends in ("guage07" -> "07"), or "".
std::string trailing_digits(std::string_view word) {
    std::size_t at = word.size();
    while (at > 0 && word[at - 1] >= '0' && word[at - 1] <= '9') --at;
    return std::string(word.substr(at));
}

std::optional<std::string> quoted_suggestion(std::optional<std::string> word, const char* open, const char* close) {
    if (!word) return std::nullopt;
    return std::string("did you mean '") + open + *word + close + "'?";
}

}  // namespace

bool is_behaviour_key(std::string_view key) {
    return std::find(kBehaviourKeys.begin(), kBehaviourKeys.end(), key) != kBehaviourKeys.end();
}

bool is_quiet_section(std::string_view lower_name) {
    return std::find(kQuietSections.begin(), kQuietSections.end(), lower_name) != kQuietSections.end();
}

std::optional<std::string> window_key_suggestion(std::string_view key, bool cockpit) {
    std::vector<std::string> known = kReadKeys;
    known.insert(known.end(), kBehaviourKeys.begin(), kBehaviourKeys.end());
    std::string digits = trailing_digits(key);
    // Reusing the typed digits makes the number match, so "guage07" is compared with "gauge07".
    // The limit of four digits is the same one is_gauge_key in panel_edit.cpp puts on a gauge key.
    if (!digits.empty() && digits.size() <= 4) known.push_back("gauge" + digits);
    // Only a [VCockpitNN] section takes texture=, so a [WindowNN] is not pointed to it.
    if (!cockpit) std::erase(known, std::string("texture"));
    return quoted_suggestion(nearest_word(key, known), "", "");
}

std::optional<std::string> title_key_suggestion(std::string_view key) {
    std::string digits = trailing_digits(key);
    // Title keys carry a one- or two-digit window number; without one there is no candidate to
    // compare with.
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    return quoted_suggestion(nearest_word(key, {"window" + digits}) ? std::optional<std::string>("Window" + digits)
                                                                     : std::nullopt,
                             "", "");
}

std::optional<std::string> section_suggestion(std::string_view lower_name) {
    std::vector<std::string> known = kQuietSections;
    known.push_back("window titles");
    std::string digits = trailing_digits(lower_name);
    if (!digits.empty() && digits.size() <= 2) {
        known.push_back("window" + digits);
        known.push_back("vcockpit" + digits);
    }
    std::optional<std::string> word = nearest_word(lower_name, known);
    if (!word) return std::nullopt;
    // Shown as the simulator's own files write them.
    std::string shown = *word;
    // "window titles" starts with "window" too, so it is excluded here and gets its own capitals
    // below.
    if (shown.rfind("window", 0) == 0 && shown != "window titles") shown = "Window" + shown.substr(6);
    else if (shown.rfind("vcockpit", 0) == 0) shown = "VCockpit" + shown.substr(8);
    else if (shown == "window titles") shown = "Window Titles";
    else if (shown == "default view") shown = "Default View";
    else shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
    return quoted_suggestion(shown, "[", "]");
}

}  // namespace host::panel
