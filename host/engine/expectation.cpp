/*
 * Works in three steps that share no state: find_element turns a script's word into an index,
 * check_element_value tests that the expected text suits that element's kind, and
 * element_difference compares the text with a view. The last two split the text by the same rules,
 * so a kind given a value in one switch needs a matching case in the other. A mismatch comes back
 * as a sentence, while a word that fits no element or a value its kind cannot show is thrown.
 */
#include "host/engine/expectation.h"

#include "host/base/ascii_case.h"
#include "host/base/input_error.h"
#include "host/base/nearest_word.h"
#include "host/base/printable.h"
#include "host/engine/run_log.h"
#include "host/engine/sim_names.h"
#include "host/engine/steps.h"

namespace host::engine {
namespace {

// "COM1 standby", "com1_standby" and "Com1-Standby" are one name.
std::string folded(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ' ' && c != '_' && c != '-' && c != '\t') out += ascii_lower(c);
    return out;
}

// At least one digit must follow the optional '#', so "" and "#" are not indexes, nor are "-1" and
// "3a"; find_element goes on to treat those as names.
bool is_index(const std::string& w) {
    std::size_t start = !w.empty() && w[0] == '#' ? 1 : 0;
    return w.size() > start && w.find_first_not_of("0123456789", start) == std::string::npos;
}

// An exact match, unlike names: "Hidden" is no state and is judged by the element's kind.
bool is_state(const std::string& v) { return v == "hidden" || v == "shown"; }

double number_of(const std::string& text, const std::string& what) { return gaugehost::parse_number(text, what); }

}  // namespace

// The first nonzero token decides alone: when variable_name has no name for it, later tokens are
// not tried.
std::optional<std::string> element_name(const ElementInfo& e) {
    for (uint32_t token : e.source_tokens)
        if (token != 0) return variable_name(token);
    return std::nullopt;
}

std::size_t find_element(const std::vector<ElementInfo>& elements, const std::string& written) {
    if (is_index(written)) {
        std::size_t start = written[0] == '#' ? 1 : 0;
        // More than six digits are not converted but become elements.size(), which the range check
        // rejects, so std::stoul never meets a number too large for it. "#1234567" ends that way.
        std::size_t index = written.size() - start > 6 ? elements.size() : std::stoul(written.substr(start));
        if (index >= elements.size())
            throw InputError("element " + printable(written) + ": the gauge has " + std::to_string(elements.size()) +
                             " elements, #0 to #" + std::to_string(elements.size() - 1));
        return index;
    }
    std::vector<std::size_t> found;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::optional<std::string> name = element_name(elements[i]);
        if (!name) continue;
        if (folded(*name) == folded(written)) found.push_back(i);
        names.push_back(*name);
    }
    // Several elements may show one variable, and picking one silently could test the wrong one.
    if (found.size() > 1)
        throw InputError("element '" + printable(written) + "' is #" + std::to_string(found[0]) + " and #" +
                         std::to_string(found[1]) + "; name it by its index");
    if (found.size() == 1) return found[0];
    // Stays parallel to names, so a near miss found among folded spellings can be quoted unfolded.
    std::vector<std::string> folded_names;
    for (const std::string& n : names) folded_names.push_back(folded(n));
    std::optional<std::string> near = nearest_word(folded(written), folded_names);
    std::string hint =
        "name it by its index (#0 to #" + std::to_string(elements.size() - 1) + ") or by the variable it shows";
    if (near)
        for (std::size_t k = 0; k < names.size(); ++k)
            if (folded_names[k] == *near) hint = "did you mean '" + names[k] + "'?";
    throw InputError("no element '" + printable(written) + "' in this gauge; " + hint);
}

void check_element_value(const ElementInfo& e, const std::string& expected) {
    if (is_state(expected)) return;
    switch (e.kind) {
        case ElementKind::kString:
            return;
        case ElementKind::kIcon:
            number_of(expected, "image number");
            return;
        case ElementKind::kSlider: {
            std::size_t comma = expected.find(',');
            // Without a comma, substr takes the whole text: "12" is x alone, "12,5" is x 12 and y
            // 5. The numbers are discarded, as parsing them is the test.
            number_of(expected.substr(0, comma), "slider x");
            if (comma != std::string::npos) number_of(expected.substr(comma + 1), "slider y");
            return;
        }
        default:
            throw InputError(std::string("a ") + kind_name(e.kind) + " shows only whether it is hidden: '" +
                             printable(expected) + "' is not hidden or shown");
    }
}

std::optional<std::string> element_difference(const ElementInfo& e, const ElementView& v, const std::string& expected) {
    using gaugehost::log_number;
    using gaugehost::log_quoted;
    if (is_state(expected)) {
        // Visibility counts for these two words alone; a text or number is compared even when the
        // view is hidden.
        std::string got = v.hidden() ? "hidden" : "shown";
        if (got == expected) return std::nullopt;
        return "expected " + expected + ", got " + got;
    }
    switch (e.kind) {
        case ElementKind::kString:
            if (v.text == expected) return std::nullopt;
            return "expected " + log_quoted(expected) + ", got " + log_quoted(v.text);
        case ElementKind::kIcon: {
            // Both sides are compared as printed, so a reported difference never shows the same
            // number twice.
            std::string want = log_number(number_of(expected, "image number"));
            if (want == log_number(v.result)) return std::nullopt;
            return "expected image " + want + ", got image " + log_number(v.result);
        }
        case ElementKind::kSlider: {
            std::size_t comma = expected.find(',');
            std::string want = "x " + log_number(number_of(expected.substr(0, comma), "slider x"));
            std::string got = "x " + log_number(v.result);
            // y takes part only when the script gives it: at x 12, y 7, "12" matches, while "12,5"
            // gives "expected x 12 y 5, got x 12 y 7".
            if (comma != std::string::npos) {
                want += " y " + log_number(number_of(expected.substr(comma + 1), "slider y"));
                got += " y " + log_number(v.y_result);
            }
            if (want == got) return std::nullopt;
            return "expected " + want + ", got " + got;
        }
        default:
            break;
    }
    // Kinds without a value of their own arrive here, and this call throws for them, so the return
    // below is not reached.
    check_element_value(e, expected);
    return std::nullopt;
}

std::string element_label(const std::vector<ElementInfo>& elements, std::size_t i) {
    // The index is not checked, so it must be below elements.size(), as one from find_element is.
    const ElementInfo& e = elements[i];
    return "#" + std::to_string(i) + " " + kind_name(e.kind) + " (" + std::to_string(e.x) + "," + std::to_string(e.y) +
           ")";
}

}  // namespace host::engine
