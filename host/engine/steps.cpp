/*
 * Reads single step arguments strictly and writes steps back as text for messages. Each reader
 * takes the whole word or throws InputError through bad(), which names the argument, so a caller
 * never gets a partly read value. In the other direction, describe and describe_warning put a
 * step's location before its step_text, which prints the parsed fields in the script's own syntax.
 */
#include "host/engine/steps.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <sstream>

#include "host/base/ascii_case.h"
#include "host/base/hex.h"
#include "host/engine/run_log.h"
#include "host/limits.h"
#include "host/base/printable.h"

namespace gaugehost {
namespace {

[[noreturn]] void bad(const std::string& what, const std::string& text, const std::string& expected) {
    throw InputError(what + ": '" + host::printable(text) + "' is not " + expected);
}

// Whole-string integer in base 10, or base 16 after 0x.
bool read_integer(const std::string& text, long long& out) {
    // strtoll would skip leading blanks by itself, so they are refused up front. Trailing rubbish,
    // as in 12x, shows later as an end pointer short of the text's end.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return false;
    // Base 16 needs a character after the prefix: a bare 0x is read in base 10, stops at the x and
    // fails. A leading zero does not mean octal, so 010 is 10.
    int base = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, base);
    return errno == 0 && end == text.c_str() + text.size();
}

}  // namespace

uint32_t parse_token(const std::string& text, const std::string& what) {
    long long v;
    // The range is checked while the value is still a long long: 4294967296 is refused here, where
    // the cast alone would wrap it to 0.
    if (!read_integer(text, v) || v < 0 || v > UINT32_MAX) bad(what, text, "a token (0 to 4294967295)");
    return static_cast<uint32_t>(v);
}

// Takes the spellings strtod takes, so 1e3 is 1000 and 0x10 is 16, but the whole word must be used
// up.
double parse_number(const std::string& text, const std::string& what) {
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) bad(what, text, "a number");
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) bad(what, text, "a number");
    // ERANGE also marks a subnormal result, which is a value all the same; only a
    // magnitude past the largest double, or one that rounds to zero, is out of range.
    if (errno == ERANGE && (std::isinf(v) || v == 0)) bad(what, text, "a number in the range of a double");
    return v;
}

uint32_t parse_hex_word(const std::string& text, const std::string& what) {
    // The prefix is cut only when something follows it: 0x1850 leaves 1850, while a bare 0x stays
    // whole and is refused for its x.
    std::string digits = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
    // Eight hex digits are exactly 32 bits, so once this check has passed strtoul cannot overflow
    // and its result needs no check of its own.
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        bad(what, text, "a hexadecimal word (1 to 8 hex digits, e.g. 1850)");
    return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

int parse_count(const std::string& text, const std::string& what) {
    long long v;
    if (!read_integer(text, v) || v < 1 || v > host::limits::kFramesPerStep)
        bad(what, text, "a count from 1 to " + std::to_string(host::limits::kFramesPerStep));
    return static_cast<int>(v);
}

int32_t parse_coordinate(const std::string& text, const std::string& what) {
    long long v;
    if (!read_integer(text, v) || v < INT32_MIN || v > INT32_MAX) bad(what, text, "a pixel coordinate");
    return static_cast<int32_t>(v);
}

int parse_ticks(const std::string& text, const std::string& what) {
    long long v;
    if (!read_integer(text, v) || v < 1 || v > host::limits::kDrivenTicks)
        bad(what, text, "a number of ticks from 1 to " + std::to_string(host::limits::kDrivenTicks));
    return static_cast<int>(v);
}

std::string parse_gauge_line_name(const std::string& text, const std::string& what) {
    std::string name = host::ascii_lower(text);
    // The word gauge and one to four digits: gauge0 and gauge9999 pass, a bare gauge and
    // gauge12345 do not. The test runs on the lower-cased name, so GAUGE01 comes back as gauge01.
    if (name.size() <= 5 || name.size() > 9 || name.compare(0, 5, "gauge") != 0 ||
        name.find_first_not_of("0123456789", 5) != std::string::npos)
        bad(what, text, "a gauge line of the panel.cfg (gauge00, gauge01, ...)");
    return name;
}

std::string at(const Step& s) {
    return (s.gauge.empty() ? "" : s.gauge + ":") + std::to_string(s.x) + "," + std::to_string(s.y);
}

// Every kind other than hold and press answers click, so the result means something only for a
// pointer step.
std::string verb_of(const Step& s) {
    switch (s.kind) {
        case Step::Kind::hold: return "hold";
        case Step::Kind::press: return "press";
        default: return "click";
    }
}

namespace {

// A word as a script would write it: quoted when it must be.
std::string script_word(const std::string& w) {
    // An empty word has to be quoted too, or it would vanish from the printed line and the words
    // after it would seem to move up one place.
    if (!w.empty() && w.find_first_of(" \t\"#\\") == std::string::npos) return host::printable(w);
    return log_quoted(w);
}

// An element check leaves the switch and prints its three words as they were written, quoted where
// needed. The other checks print parsed fields.
std::string expect_text(const Step& s) {
    switch (s.check) {
        case Step::Check::key:
            return "key " + std::to_string(s.token);
        case Step::Check::no_key:
            return "no-key";
        case Step::Check::var:
            return "var " + std::to_string(s.token) + " " + log_number(s.value);
        case Step::Check::bcd:
            return "bcd " + std::to_string(s.token) + " " + host::hex(s.word, {.prefix = false});
        case Step::Check::element:
            break;
    }
    return script_word(s.target) + " " + script_word(s.element) + " " + script_word(s.expected);
}

// Prints values as parsed, not as typed: a token given as 0x269 comes out as 617, and a frame step
// left at its default count as frame 1. A new Kind needs a case here, or its text is empty.
std::string step_text(const Step& s) {
    std::ostringstream out;
    switch (s.kind) {
        case Step::Kind::set: out << "set " << s.token << " " << log_number(s.value); break;
        case Step::Kind::bcd: out << "bcd " << s.token << " " << host::hex(s.word, {.prefix = false}); break;
        case Step::Kind::frame: out << "frame " << s.count; break;
        case Step::Kind::draw: out << "draw" << (s.gauge.empty() ? "" : " " + s.gauge); break;
        case Step::Kind::click: out << "click " << at(s); break;
        case Step::Kind::hold:
            out << "hold " << at(s);
            // Zero frames means a plain hold, written without the for part.
            if (s.hold_frames > 0) out << " for " << s.hold_frames;
            break;
        case Step::Kind::press: out << "press " << at(s); break;
        case Step::Kind::release: out << "release" << (s.gauge.empty() ? "" : " " + s.gauge); break;
        case Step::Kind::tick: out << "tick " << log_number(s.value); break;
        case Step::Kind::advance: out << "advance " << log_number(s.value); break;
        case Step::Kind::render: out << "render " << s.path; break;
        case Step::Kind::expect:
            out << "expect " << expect_text(s);
            break;
        case Step::Kind::ramp:
            out << "ramp " << s.token << " " << log_number(s.value) << " " << log_number(s.to) << " " << s.count;
            break;
        case Step::Kind::hold_value:
            out << "hold-value " << s.token << " " << log_number(s.value) << " " << s.count;
            break;
    }
    return out.str();
}

}  // namespace

std::string location(const Step& s) {
    if (s.line <= 0) return "";
    return (s.source.empty() ? "line " : s.source + ":") + std::to_string(s.line) + ": ";
}

std::string describe(const Step& s) { return location(s) + step_text(s); }

std::string describe_warning(const Step& s) { return location(s) + "warning: " + step_text(s); }

}  // namespace gaugehost
