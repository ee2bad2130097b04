// The report writer: every byte escaped so the XML and the JSON stay well formed, the counts,
// and the --report option's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/base/host_error.h"
#include "host/base/input_error.h"
#include "host/tools/test_report.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using gaugehost::ReportFormat;
using gaugehost::TestCase;
using gaugehost::TestReport;

// Bytes that form a character XML allows pass through, with markup as entities and tab, line feed
// and return as numeric references. Anything else becomes the visible text \xNN, one per byte, so
// a bad sequence still shows in the report.
TEST(TestReport, XmlEscapesEveryByteItCannotCarry) {
    struct Case {
        std::string in, out;
    };
    // The nul case passes its length, 7, because a plain literal would end at the embedded zero
    // and test only "nul".
    const Case cases[] = {
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"tab\tline\nreturn\r", "tab&#9;line&#10;return&#13;"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc3", "\\xc3"},                             // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xef\xbf\xbe", "\\xef\\xbf\\xbe"},           // U+FFFE: UTF-8, but no XML character
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},              // U+FFFD is one
    };
    for (const Case& c : cases) EXPECT_EQ(gaugehost::xml_escaped(c.in), c.out) << c.in;
    // A lone byte from 0x80 up is never complete UTF-8, so it too must come out as \xNN. That is
    // why the result for all 256 values can be held to printable ASCII.
    for (int b = 0; b < 256; ++b) {
        std::string out = gaugehost::xml_escaped(std::string(1, static_cast<char>(b)));
        // Unsigned, so a raw high byte would compare as 128 or more and not as a negative number.
        for (unsigned char c : out) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b << " gave " << out;
            EXPECT_NE(c, '<') << "byte " << b;
        }
    }
}

TEST(TestReport, JsonEscapesEveryByteItCannotCarry) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
        {std::string("\0\n\x1f", 3), "\\u0000\\u000a\\u001f"},
        {"\x7f/", "\x7f/"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xff", "\\\\xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(gaugehost::json_escaped(c.in), c.out) << c.in;
}

// One passed, one failed and one skipped case over two suites. Fields left out keep their
// defaults, which the tests below rely on: the failed and skipped cases print a time of 0.000.
TestReport sample() {
    TestCase passed{.name = "gauge00 COM1 standby", .classname = "s.txt", .seconds = 0.25, .file = "s.txt", .line = 3};
    TestCase failed{.name = "gauge00 <hdg>",
                    .classname = "s.txt",
                    .file = "s.txt",
                    .line = 4,
                    .failure = "s.txt:4: expected \"090\", got \"091\""};
    TestCase skipped{.name = "no TLS directory", .classname = "m.gau", .skipped = true};
    // The suite's 1.5 s is set apart from its cases' 0.25 s, so a writer that summed the cases
    // would print a different time.
    return {{{.name = "s.txt", .seconds = 1.5, .cases = {passed, failed}}, {.name = "m.gau", .cases = {skipped}}}};
}

TEST(TestReport, JunitCountsCasesFailuresAndSkipsPerSuiteAndInAll) {
    TestReport r = sample();
    EXPECT_EQ(r.cases(), 3u);
    EXPECT_EQ(r.failures(), 1u);
    EXPECT_EQ(r.skipped(), 1u);
    std::string xml = gaugehost::junit_xml(r);
    // The total time adds up the suites: 1.5 s for s.txt and nothing for m.gau.
    EXPECT_NE(
        xml.find(
            "<testsuites name=\"gaugehost\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"1.500\">"),
        std::string::npos)
        << xml;
    EXPECT_NE(
        xml.find("<testsuite name=\"s.txt\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"1.500\">"),
        std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase name=\"gauge00 COM1 standby\" classname=\"s.txt\" time=\"0.250\" file=\"s.txt\" "
                       "line=\"3\"/>"),
              std::string::npos)
        << xml;
    // The failure text appears twice, as the attribute and as the element's body, and both copies
    // are escaped.
    EXPECT_NE(xml.find("<failure message=\"s.txt:4: expected &quot;090&quot;, got &quot;091&quot;\">s.txt:4: expected "
                       "&quot;090&quot;, got &quot;091&quot;</failure>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("name=\"gauge00 &lt;hdg&gt;\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase name=\"no TLS directory\" classname=\"m.gau\" time=\"0.000\">\n      <skipped/>"),
              std::string::npos)
        << xml;
}

TEST(TestReport, JsonNamesEachCaseStatusAndWhereItWasWritten) {
    std::string json = gaugehost::json_report(sample());
    // rfind from position 0 matches only at the start, so the counts must come first in the
    // output.
    EXPECT_EQ(json.rfind("{\"tests\": 3, \"failures\": 1, \"skipped\": 1, \"suites\": [", 0), 0u) << json;
    // The angle brackets of <hdg> stay as they are in JSON; only the quotes inside the message
    // need a backslash.
    EXPECT_NE(
        json.find("{\"name\": \"gauge00 <hdg>\", \"classname\": \"s.txt\", \"time\": 0.000, \"status\": \"failed\", "
                  "\"file\": \"s.txt\", \"line\": 4, \"message\": \"s.txt:4: expected \\\"090\\\", got "
                  "\\\"091\\\"\"}"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("\"status\": \"skipped\""), std::string::npos);
    // An empty report is still a whole document, with an empty suites array and a closing newline.
    EXPECT_EQ(gaugehost::json_report({}), "{\"tests\": 0, \"failures\": 0, \"skipped\": 0, \"suites\": []}\n");
}

TEST(TestReport, WritesTheAskedFormatAndNamesAFileItCannotWrite) {
    ScratchDir dir;
    std::string path = dir / "r.json";
    gaugehost::write_report({ReportFormat::json, path}, sample());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), gaugehost::json_report(sample()));
    // The folder "no" is never created, so opening the file fails and the system's reason ends the
    // message.
    std::string missing = (dir.path() / "no" / "r.xml").string();
    try {
        gaugehost::write_report({ReportFormat::junit, missing}, sample());
        // Reached only if nothing was thrown; an exception of another type would also fail the
        // test, since only HostError is caught here.
        FAIL() << "wrote into a missing folder";
    } catch (const host::HostError& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": cannot write the report: No such file or directory");
    }
}

TEST(TestReport, ReportWordsAreFormatAndFilePairs) {
    auto requests = gaugehost::report_requests({"junit", "a.xml", "json", "b.json"});
    // An assertion that stops the test, because the lines after it index both entries.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].format, ReportFormat::junit);
    EXPECT_EQ(requests[0].path, "a.xml");
    EXPECT_EQ(requests[1].format, ReportFormat::json);
    EXPECT_EQ(requests[1].path, "b.json");
    struct Bad {
        std::vector<std::string> words;
        std::string message;
    };
    // A near miss such as "junt" gets a suggestion, while "xml", close to neither name, gets the
    // list of formats.
    const Bad bad[] = {
        {{"junt", "a.xml"}, "--report: unknown format 'junt'; did you mean 'junit'?"},
        {{"xml", "a.xml"}, "--report: unknown format 'xml'; it is junit or json"},
    };
    for (const Bad& b : bad) {
        try {
            gaugehost::report_requests(b.words);
            // ADD_FAILURE does not leave the test, so the remaining bad words are still tried.
            ADD_FAILURE() << b.message;
        } catch (const host::InputError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
}

}  // namespace
}  // namespace tool_tests
