/*
 * Turns test results into a JUnit XML or JSON text and writes it to the files asked for.
 * report_requests reads the option's words into requests, and write_report builds the whole text
 * in memory for one request before it opens the file. Both formats pass strings through an escaper
 * that checks UTF-8 with utf8_length, so stray bytes in a name or message cannot spoil the
 * document. Totals are counted from the cases at each call and not stored.
 */
#include "host/tools/test_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/base/host_error.h"
#include "host/base/input_error.h"
#include "host/base/nearest_word.h"
#include "host/base/printable.h"
#include "host/limits.h"

namespace gaugehost {
namespace {

// The length of the UTF-8 sequence of one code point starting at text[i], or 0 when the
// bytes there are not one (overlong forms, surrogates and code points past U+10FFFF are not).
std::size_t utf8_length(const std::string& text, std::size_t i, uint32_t& code) {
    // Read as unsigned, since a signed char would make bytes from 0x80 up negative and fail the
    // comparisons below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    // The first byte gives the length. 0xC0 and 0xC1 could only begin overlong forms, so two-byte
    // sequences start at 0xC2; a continuation byte or ASCII gives 0.
    std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (b >= 0xF5) n = 0;
    if (n == 0 || i + n > text.size()) return 0;
    // The mask leaves the payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. C3 97 gives 3,
    // then 3 << 6 | 0x17, which is U+00D7.
    code = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by n. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

std::string hex_escape(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    return text;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
    return text;
}

}  // namespace

std::size_t TestReport::cases() const {
    std::size_t n = 0;
    for (const TestSuite& s : suites) n += s.cases.size();
    return n;
}

// A case with both a failure and a skipped mark counts in both totals.
std::size_t TestReport::failures() const {
    std::size_t n = 0;
    for (const TestSuite& s : suites)
        for (const TestCase& c : s.cases) n += c.failure ? 1 : 0;
    return n;
}

std::size_t TestReport::skipped() const {
    std::size_t n = 0;
    for (const TestSuite& s : suites)
        for (const TestCase& c : s.cases) n += c.skipped ? 1 : 0;
    return n;
}

// Fit for attribute values and element text alike. After a bad byte only that byte is passed over,
// so a good sequence right behind it is still kept. Backslashes are not escaped, so the result
// cannot be turned back into the exact input.
std::string xml_escaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            uint32_t code = 0;
            std::size_t n = utf8_length(text, i, code);
            // U+FFFE and U+FFFF are UTF-8 but no XML character.
            if (n == 0 || code == 0xFFFE || code == 0xFFFF) {
                out += hex_escape(c);
                ++i;
            } else {
                out.append(text, i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // As references, so an attribute keeps them instead of reading them as spaces.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                // XML 1.0 allows no other control characters below 0x20, not even as references,
                // so they are spelled out: byte 7 becomes \x07.
                out += c < 0x20 || c == 0x7F ? hex_escape(c) : std::string(1, static_cast<char>(c));
        }
        ++i;
    }
    return out;
}

std::string json_escaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            uint32_t code = 0;
            std::size_t n = utf8_length(text, i, code);
            if (n == 0) {
                // JSON has no \x escape, so the backslash itself is escaped: byte FF is written
                // \\xff, which a parser reads as the text \xff. substr(2) drops the \x that
                // hex_escape puts in front.
                out += "\\\\x";
                out += hex_escape(c).substr(2);
                ++i;
            } else {
                out.append(text, i, n);
                i += n;
            }
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

namespace {

// The leading space lets calls be chained after a tag name. Only the value is escaped, so the name
// must already be valid XML.
std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + xml_escaped(value) + "\"";
}

void junit_case(std::string& out, const TestCase& c) {
    out += "    <testcase" + attribute("name", c.name) + attribute("classname", c.classname) +
           attribute("time", seconds_text(c.seconds));
    if (!c.file.empty()) out += attribute("file", c.file);
    if (c.line > 0) out += attribute("line", std::to_string(c.line));
    // A passed case has no children and closes its own tag; the others need a body for the
    // elements below.
    if (!c.failure && !c.skipped) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    if (c.skipped) out += "      <skipped/>\n";
    if (c.failure)
        out += "      <failure" + attribute("message", *c.failure) + ">" + xml_escaped(*c.failure) + "</failure>\n";
    out += "    </testcase>\n";
}

}  // namespace

std::string junit_xml(const TestReport& report) {
    double total = 0;
    for (const TestSuite& s : report.suites) total += s.seconds;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attribute("name", "gaugehost") +
                      attribute("tests", std::to_string(report.cases())) +
                      attribute("failures", std::to_string(report.failures())) + attribute("errors", "0") +
                      attribute("skipped", std::to_string(report.skipped())) + attribute("time", seconds_text(total)) +
                      ">\n";
    for (const TestSuite& s : report.suites) {
        // The suite is copied into a report of its own so that failures() and skipped() count just
        // its cases.
        TestReport one{{s}};
        out += "  <testsuite" + attribute("name", s.name) + attribute("tests", std::to_string(s.cases.size())) +
               attribute("failures", std::to_string(one.failures())) + attribute("errors", "0") +
               attribute("skipped", std::to_string(one.skipped())) + attribute("time", seconds_text(s.seconds)) + ">\n";
        for (const TestCase& c : s.cases) junit_case(out, c);
        out += "  </testsuite>\n";
    }
    return out + "</testsuites>\n";
}

namespace {

std::string json_string(const std::string& text) { return "\"" + json_escaped(text) + "\""; }

std::string json_case(const TestCase& c) {
    // A failure outranks a skipped mark, so a case with both is failed here.
    std::string status = c.failure ? "failed" : c.skipped ? "skipped" : "passed";
    std::string out = "{\"name\": " + json_string(c.name) + ", \"classname\": " + json_string(c.classname) +
                      ", \"time\": " + seconds_text(c.seconds) + ", \"status\": \"" + status + "\"";
    if (!c.file.empty()) out += ", \"file\": " + json_string(c.file);
    if (c.line > 0) out += ", \"line\": " + std::to_string(c.line);
    if (c.failure) out += ", \"message\": " + json_string(*c.failure);
    return out + "}";
}

}  // namespace

std::string json_report(const TestReport& report) {
    std::string out = "{\"tests\": " + std::to_string(report.cases()) +
                      ", \"failures\": " + std::to_string(report.failures()) +
                      ", \"skipped\": " + std::to_string(report.skipped()) + ", \"suites\": [";
    for (std::size_t i = 0; i < report.suites.size(); ++i) {
        const TestSuite& s = report.suites[i];
        TestReport one{{s}};
        // The separator goes before each item but the first, so no trailing comma is left, which
        // JSON would not allow.
        out += std::string(i == 0 ? "\n" : ",\n") + "  {\"name\": " + json_string(s.name) +
               ", \"tests\": " + std::to_string(s.cases.size()) + ", \"failures\": " + std::to_string(one.failures()) +
               ", \"skipped\": " + std::to_string(one.skipped()) + ", \"time\": " + seconds_text(s.seconds) +
               ", \"cases\": [";
        for (std::size_t k = 0; k < s.cases.size(); ++k)
            out += std::string(k == 0 ? "\n" : ",\n") + "    " + json_case(s.cases[k]);
        out += s.cases.empty() ? "]}" : "\n  ]}";
    }
    return out + (report.suites.empty() ? "]}\n" : "\n]}\n");
}

void write_report(const ReportRequest& request, const TestReport& report) {
    std::string text = request.format == ReportFormat::junit ? junit_xml(report) : json_report(report);
    // Shortened and made printable for messages only; the file is opened by the path as given.
    std::string name = host::printable(request.path, host::limits::kErrorLineBytes / 4);
    std::FILE* f = std::fopen(request.path.c_str(), "wb");
    if (f == nullptr) throw host::HostError(name + ": cannot write the report: " + std::strerror(errno));
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved at once, because fclose may change errno. fclose also flushes what is still buffered,
    // so a full disk may show only there; its error is taken only when the write itself had
    // succeeded.
    int why = errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        why = errno;
    }
    if (!written) throw host::HostError(name + ": cannot write the report: " + std::strerror(why));
}

void declare_report_option(CLI::App& app, std::vector<std::string>& words) {
    // Each use takes two words, and repeated uses are gathered in one flat list: --report junit
    // a.xml --report json b.json gives four words, which report_requests pairs up again.
    app.add_option("--report", words, "also write what was checked as a JUnit XML or JSON report (repeatable)")
        ->type_name("(junit|json) FILE")
        ->expected(2)
        ->take_all();
}

std::vector<ReportRequest> report_requests(const std::vector<std::string>& words) {
    std::vector<ReportRequest> out;
    // Goes by whole pairs, so a lone last word is left for the check after the loop, and an
    // unknown format is reported before it. No words give an empty list. Order and repeats are
    // kept.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string& format = words[i];
        if (format != "junit" && format != "json") {
            std::optional<std::string> near = host::nearest_word(format, {"junit", "json"});
            throw host::InputError("--report: unknown format '" + host::printable(format) + "'" +
                                   (near ? "; did you mean '" + *near + "'?" : "; it is junit or json"));
        }
        out.push_back({format == "junit" ? ReportFormat::junit : ReportFormat::json, words[i + 1]});
    }
    if (words.size() % 2 != 0) throw host::InputError("--report takes a format and a FILE (--report junit out.xml)");
    return out;
}

}  // namespace gaugehost
