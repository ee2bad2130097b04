// A script that checks what it ran: expect steps pass or fail with their FILE:LINE lines and the
// run goes on; bad ones are refused before the run; ramp, hold-value and a --track drive
// variables frame by frame; --report writes every expect as a case. On both backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/app/commands.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;
using testing_support::Backend;

struct Ran {
    int exit_code;
    std::string out, err;
};

// googletest makes a new fixture object for each test, so each has its own scratch folder, and
// scripts, tracks and reports of one test are not seen by another. Within a test, every run
// overwrites s.txt.
class ExpectRun : public ::testing::TestWithParam<Backend> {
protected:
    std::string module() const { return testing_support::module_path(GetParam(), "Brevanolis"); }

    // `script` as s.txt in the scratch folder, run on Brevanolis with the model behind it.
    Ran run(const std::string& script, std::vector<std::string> extra = {}) {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before gaugehost_main opens it.
        std::ofstream(dir_ / "s.txt") << script;
        std::vector<std::string> args = {"run", module(), dir_ / "s.txt", "--model"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        int code = gaugehost::gaugehost_main(args, out, err);
        return {code, out.str(), err.str()};
    }

    // The path as it was given on the command line, which is also how error lines and reports name
    // the script.
    std::string script() const { return dir_ / "s.txt"; }

    ScratchDir dir_;
};

// The text element #12 (heading) showed, frame by frame.
std::vector<std::string> headings(const std::string& out) {
    std::vector<std::string> shown;
    // The raw string needs its own delimiter, `re`: the pattern contains a bracket followed by a
    // quote, which would end a plain raw string early. A frame without such a line adds nothing to
    // the result.
    std::regex line(R"re(^  #12 string \(228,116\) "(\d+)" -> )re");
    std::istringstream in(out);
    std::smatch m;
    for (std::string l; std::getline(in, l);)
        if (std::regex_search(l, m, line)) shown.push_back(m[1]);
    return shown;
}

// Script lines without their expect steps: what the same run prints without checks.
std::string without_expects(const std::string& script) {
    // rfind with position 0 can match only at the start of the line, so a line with `expect`
    // further along is kept.
    std::istringstream in(script);
    std::string out;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("expect", 0) != 0) out += l + "\n";
    return out;
}

const std::string kChecked =
    "set 773 1\n"
    "frame\n"
    "expect Brevanolis \"COM1 standby\" \"118.00\"\n"  // 3 passes
    "expect gauge00 com1_active \"122.85\"\n"          // 4 fails
    "expect Brevanolis 20 hidden\n"                    // 5 fails
    "click 30 20\n"
    "expect key com1_whole_inc\n"  // 7 passes
    "expect key 65636\n"           // 8 fails
    "frame\n"
    "expect no-key\n"                              // 10 passes
    "expect Brevanolis \"COM1 standby\" 119.00\n"  // 11 passes
    "expect var heading 91\n"                      // 12 fails
    "expect bcd com1_standby 1900\n"               // 13 passes
    "expect Brevanolis \"#9\" 2\n"                 // 14 fails
    "expect Brevanolis 21 0,0\n";                  // 15 passes

TEST_P(ExpectRun, EveryFailedExpectIsALineWithItsPlaceAndTheRunGoesOnToExitOne) {
    // The same steps without checks must end with 0, so the exit code 1 below is owed to the
    // failed expects alone.
    Ran plain = run(without_expects(kChecked));
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    Ran r = run(kChecked);
    EXPECT_EQ(r.exit_code, 1);
    // Checks print nothing of their own: the log is the run's without them.
    EXPECT_EQ(r.out, plain.out);
    const std::string s = script();
    EXPECT_EQ(r.err, s + ":4: #1 string (110,63): expected \"122.85\", got \"122.80\"\n" + s +
                         ":5: #20 icon (356,328): expected hidden, got shown\n" + s +
                         ":8: expected key event 65636 (com1_whole_dec) from the step before, got 65637 "
                         "(com1_whole_inc)\n" +
                         s + ":12: variable 81 (heading): expected 91, got 90\n" + s +
                         ":14: #9 icon (209,44): expected image 2, got image 1\n"
                         "gaugehost: 5 of 11 expects failed, each listed above\n");
}

// gauge00 stands for the single gauge of the run just as its module name does. Passing checks
// leave stderr empty, without even a total.
TEST_P(ExpectRun, PassingExpectsLeaveTheExitCodeAtZero) {
    Ran r = run("set 773 1\nframe\nexpect gauge00 \"COM1 standby\" \"118.00\"\nexpect var 773 1\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_P(ExpectRun, AnExpectThatCannotBeCheckedIsRefusedBeforeTheRun) {
    struct Case {
        std::string line, error;
    };
    // Each case breaks one rule: a name that does not exist, an element number past the last (31
    // elements end at #30), a value of the wrong form for the element's kind, a wrong number of
    // words, an open quote or a bad tick count. A near miss such as `headng` gets a suggestion;
    // gauge01 gets none. The quote is at column 19 counted from 1: `expect ` takes 7 columns,
    // `Brevanolis ` takes 11.
    const Case cases[] = {
        {"expect Brevanolis \"COM1 stanby\" 1",
         "expect Brevanolis \"COM1 stanby\" 1: no element 'COM1 stanby' in this gauge; did you mean 'com1_standby'?"},
        {"expect Brevanolis 31 1", "expect Brevanolis 31 1: element 31: the gauge has 31 elements, #0 to #30"},
        {"expect Brevanolis 0 7",
         "expect Brevanolis 0 7: a static image shows only whether it is hidden: '7' is not hidden or shown"},
        {"expect Brevanolis 9 two", "expect Brevanolis 9 two: image number: 'two' is not a number"},
        {"expect Brevanolis 21 1,y", "expect Brevanolis 21 1,y: slider y: 'y' is not a number"},
        {"expect Brevanolis 12", "'expect' takes GAUGE ELEMENT VALUE, key EVENT, no-key, var VAR VALUE or bcd VAR HEX"},
        {"expect Brevanolus 12 1",
         "expect Brevanolus 12 1: no gauge 'Brevanolus' here (Brevanolis); did you mean "
         "'Brevanolis'?"},
        {"expect gauge01 12 1", "expect gauge01 12 1: no gauge 'gauge01' here (Brevanolis)"},
        {"expect key com1_whole_incc",
         "key event: 'com1_whole_incc' is not a key event number or name of frame/sim_ids.h; did you mean "
         "'com1_whole_inc'?"},
        {"expect var headng 1",
         "variable: 'headng' is not a host variable number or name of frame/sim_ids.h; did you mean 'heading'?"},
        {"expect no-key 1", "'expect' takes no-key and nothing else"},
        {"expect Brevanolis \"COM1 standby 1", "unclosed quote (the one at column 19)"},
        {"ramp heading 0 90 0", "ticks: '0' is not a number of ticks from 1 to 1000000"},
        {"hold-value heading 1", "'hold-value' takes VAR VALUE TICKS"},
    };
    for (const Case& c : cases) {
        // The faulty line is the third, hence `:3:` below. The frame in front of it is valid, so
        // an empty stdout shows that the whole script is checked before its first step runs.
        Ran r = run("set 773 1\nframe\n" + c.line + "\n");
        EXPECT_EQ(r.exit_code, 2) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_EQ(r.err, "gaugehost: " + script() + ":3: " + c.error + "\n") << c.line;
    }
}

// The element does not exist on purpose, so that the error repeats the words as they were read.
// The `#` inside quotes is kept and the one outside starts a comment, which is missing from the
// message. The step is quoted with its escapes, the element name without its quotes.
TEST_P(ExpectRun, QuotedWordsKeepBlanksHashesAndEscapedQuotes) {
    Ran r = run("set 773 1\nframe\nexpect Brevanolis \"COM1 # standby\" \"a \\\"b\\\" \\\\ c\"  # comment\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "gaugehost: " + script() +
                         ":3: expect Brevanolis \"COM1 # standby\" \"a \\\"b\\\" \\\\ c\": no element "
                         "'COM1 # standby' in this gauge; did you mean 'com1_standby'?\n");
}

TEST_P(ExpectRun, ARampReachesItsEndOnItsLastTickAndAHoldGivesItsValueBack) {
    Ran r =
        run("set 773 1\n"
            "set heading 200\n"
            "ramp heading 0 90 3\n"
            "expect var heading 0\n"  // at once, before a frame
            "frame 4\n"
            "hold-value heading 45 2\n"
            "frame 1\n"
            "expect var heading 45\n"
            "frame 2\n"
            "expect var heading 90\n"
            "ramp heading 0 100 4\n"
            "frame 2\n"
            "set heading 7\n"  // a set ends the ramp
            "frame 2\n"
            "hold-value heading 300 1\n"
            "hold-value heading 310 1\n"  // a hold over a hold gives back what was there before both
            "frame 2\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Thirteen frames, one heading each. The ramp from 0 to 90 over 3 ticks adds 30 a frame and
    // replaces the 200 at once; the fourth frame stays at 090. The hold shows 045 for two frames
    // and returns to 090. The second ramp, 0 to 100 over 4 ticks, gets to 025 and 050 before the
    // set ends it at 007. The second hold shows 310, then gives back 007 and not the 300 of the
    // first.
    EXPECT_EQ(headings(r.out), (std::vector<std::string>{"030", "060", "090", "090", "045", "045", "090", "025", "050",
                                                         "007", "007", "310", "007"}));
}

TEST_P(ExpectRun, ATrackFeedsARowBeforeEachFrameAndItsLastValuesStay) {
    // Also covers a quoted column name and CRLF line ends. Row 1 turns the supply on, so the
    // script needs no `set 773 1`; row 2 leaves its cell empty and row 3 sets it to 0, which the
    // script reads back under the number 773.
    std::ofstream(dir_ / "t.csv") << "heading,\"supply\"\r\n10,1\r\n20,\r\n,0\r\n";
    Ran r = run("frame 4\nexpect var 773 0\nexpect var heading 20\n", {"--track", dir_ / "t.csv"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The third row's empty cell and the frame after the last row leave the heading at 20.
    EXPECT_EQ(headings(r.out), (std::vector<std::string>{"010", "020", "020", "020"}));
}

TEST_P(ExpectRun, ABadTrackIsRefusedWithItsLineBeforeTheRun) {
    struct Case {
        std::string text, error;
    };
    const Case cases[] = {
        {"", ":1: the first line names the variables, a column each (e.g. com1_standby,773)"},
        {"heading\n", ":1: no row after the header: a row is one tick's values"},
        {"time,lat,lon,alt\n0,1,2,3\n",
         ":1: column 1: 'time' is not a host variable number or name of frame/sim_ids.h"},
        {"headng\n1\n",
         ":1: column 1: 'headng' is not a host variable number or name of frame/sim_ids.h; did you "
         "mean 'heading'?"},
        {"heading,81\n1,2\n", ":1: columns 1 and 2 are one variable"},
        {"heading,773\n1,1\n2\n", ":3: 1 cell, but the header names 2 variables"},
        {"heading\n1\nfast\n", ":3: heading: 'fast' is not a number"},
        {"heading,773\n1,1\n\n2,2\n", ":3: 1 cell, but the header names 2 variables"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir_ / "t.csv", std::ios::trunc) << c.text;
        Ran r = run("frame\n", {"--track", dir_ / "t.csv"});
        EXPECT_EQ(r.exit_code, 2) << c.text;
        EXPECT_EQ(r.out, "") << c.text;
        EXPECT_EQ(r.err, "gaugehost: " + (dir_ / "t.csv") + c.error + "\n") << c.text;
    }
}

// A file that cannot be opened gives an empty string, so the searches in it fail and the test with
// them.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(ExpectRun, TheReportHasACaseForEveryExpectWithItsLineAndMessage) {
    // --report is given twice, and a single run has to write both files.
    Ran r = run(kChecked, {"--report", "junit", dir_ / "r.xml", "--report", "json", dir_ / "r.json"});
    EXPECT_EQ(r.exit_code, 1);
    std::string xml = read_text(dir_ / "r.xml");
    const std::string s = script();
    // The same totals as the summary on stderr: 11 expects, 5 failed.
    EXPECT_NE(xml.find("<testsuite name=\"" + s + "\" tests=\"11\" failures=\"5\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase name=\"expect gauge00 com1_active 122.85\" classname=\"" + s + "\""),
              std::string::npos)
        << xml;
    // Quotes in a message must be escaped in an XML attribute, so they appear as &quot;. The case
    // name above is made of the words of the step, without their quotes.
    EXPECT_NE(xml.find("line=\"4\">\n      <failure message=\"" + s +
                       ":4: #1 string (110,63): expected &quot;122.85&quot;, got &quot;122.80&quot;\">"),
              std::string::npos)
        << xml;
    std::string json = read_text(dir_ / "r.json");
    EXPECT_NE(json.find("{\"name\": \"expect Brevanolis 21 0,0\", \"classname\": \"" + s +
                        "\", \"time\": 0.000, \"status\": \"passed\", \"file\": \"" + s + "\", \"line\": 15}"),
              std::string::npos)
        << json;
}

TEST_P(ExpectRun, ARunComparedWithASavedOutputReportsTheComparisonToo) {
    const std::string script_text = "set 773 1\nframe\nexpect var 773 1\n";
    Ran saved = run(script_text);
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    std::ofstream(dir_ / "saved.txt") << saved.out;
    Ran same = run(script_text, {"--expect", dir_ / "saved.txt", "--report", "json", dir_ / "r.json"});
    EXPECT_EQ(same.exit_code, 0) << same.err;
    std::string json = read_text(dir_ / "r.json");
    // One expect and the comparison with the saved output make two cases.
    EXPECT_NE(json.find("\"tests\": 2, \"failures\": 0"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\": \"output matches " + (dir_ / "saved.txt") + "\""), std::string::npos) << json;

    // The saved output now ends after its first line while the run prints more. The expect still
    // passes, so one of the two cases fails, and that is enough for exit code 1.
    std::ofstream(dir_ / "saved.txt", std::ios::trunc) << "frame 1 (tick 0)\n";
    Ran other = run(script_text, {"--expect", dir_ / "saved.txt", "--report", "json", dir_ / "r.json"});
    EXPECT_EQ(other.exit_code, 1);
    json = read_text(dir_ / "r.json");
    EXPECT_NE(json.find("\"tests\": 2, \"failures\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\": \"failed\", \"message\": \"" + (dir_ / "saved.txt") +
                        ": frame 1: expected the end of the run, got"),
              std::string::npos)
        << json;
}

INSTANTIATE_TEST_SUITE_P(Backends, ExpectRun, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace tool_tests
