// The script reader: every step, comments and blank lines, and a bad line named by file and line.
#include <gtest/gtest.h>

#include <sstream>

#include "host/base/input_error.h"
#include "host/engine/script.h"
#include "host/limits.h"

namespace tool_tests {
namespace {

using gaugehost::parse_script;
using gaugehost::Step;
using UsageError = host::InputError;  // what the command line calls a bad script line
using Kind = Step::Kind;

// The gauge word is matched without regard to case and kept in lower case: GAUGE01 comes back as
// gauge01. A coordinate may be negative, and what follows '#' does not count as a word of the
// step.
TEST(Script, PanelClicksAndHoldsNameTheirGaugeLineFirst) {
    std::istringstream in("click GAUGE01 400 120\nhold gauge00 -3 7 # repeat\n");
    std::vector<Step> steps = parse_script(in, "s.txt");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, Kind::click);
    EXPECT_EQ(steps[0].gauge, "gauge01");
    EXPECT_EQ(steps[0].x, 400);
    EXPECT_EQ(steps[0].y, 120);
    EXPECT_EQ(steps[1].kind, Kind::hold);
    EXPECT_EQ(steps[1].gauge, "gauge00");
    EXPECT_EQ(steps[1].x, -3);
}

TEST(Script, EveryStepWithCommentsAndBlankLines) {
    std::istringstream in(
        "# power up\n"
        "set 773 1\r\n"
        "\n"
        "   bcd 23 0x1850   # COM1\n"
        "frame\n"
        "frame 3\n"
        "click 370 340\n"
        "hold 20 20\n"
        "tick 100.5\n"
        "advance 25\n"
        "render out.png\n");
    std::vector<Step> steps = parse_script(in, "s.txt");
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[0].kind, Kind::set);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[1].kind, Kind::bcd);
    // The word of a `bcd` step is read as hexadecimal digits, so 0x1850 holds the decimal digits
    // 1, 8, 5, 0, one in each four bits. The prefix is optional: a later test gives 1850 alone and
    // expects the same word.
    EXPECT_EQ(steps[1].word, 0x1850u);
    EXPECT_EQ(steps[1].line, 4);
    // A bare `frame` is one frame, not zero.
    EXPECT_EQ(steps[2].count, 1);
    EXPECT_EQ(steps[3].count, 3);
    EXPECT_EQ(steps[4].kind, Kind::click);
    EXPECT_EQ(steps[5].kind, Kind::hold);
    EXPECT_EQ(steps[6].value, 100.5);
    EXPECT_EQ(steps[7].kind, Kind::advance);
    EXPECT_EQ(steps[8].path, "out.png");
    // The ninth step sits on the eleventh line: `line` is the place in the file, not the index in
    // the list.
    EXPECT_EQ(steps[8].line, 11);
}

// A hold lasts the frames it gives after `for`; without them it is one call.
TEST(Script, AHoldLastsTheFramesItGives) {
    // An empty `gauge` stands for a line that names none, and 0 in `frames` for a hold without
    // `for`. A written count cannot be 0, as the rejected lines show, so the two cases stay apart.
    struct Row {
        const char* line;
        const char* gauge;
        int x, y, frames;
        const char* described;
    };
    const Row rows[] = {{"hold 20 20", "", 20, 20, 0, "hold 20,20"},
                        {"hold 20 20 for 18", "", 20, 20, 18, "hold 20,20 for 18"},
                        {"hold gauge01 5 -6 for 1", "gauge01", 5, -6, 1, "hold gauge01:5,-6 for 1"},
                        {"hold gauge00 1 2", "gauge00", 1, 2, 0, "hold gauge00:1,2"}};
    for (const Row& r : rows) {
        std::istringstream in(std::string(r.line) + "\n");
        std::vector<Step> steps = parse_script(in, "s.txt");
        ASSERT_EQ(steps.size(), 1u) << r.line;
        EXPECT_EQ(steps[0].kind, Kind::hold) << r.line;
        EXPECT_EQ(steps[0].gauge, r.gauge) << r.line;
        EXPECT_EQ(steps[0].x, r.x) << r.line;
        EXPECT_EQ(steps[0].y, r.y) << r.line;
        EXPECT_EQ(steps[0].hold_frames, r.frames) << r.line;
        // The description puts a comma between the coordinates and a colon after the gauge, and
        // leaves `for` out when the frame count is 0. It opens with the same file and line prefix
        // that the error messages carry.
        EXPECT_EQ(gaugehost::describe(steps[0]), std::string("s.txt:1: ") + r.described);
    }
}

// `message` is a fragment searched for anywhere in the error, so a row pins the part that matters
// and not the full wording.
struct BadLine {
    const char* line;
    const char* message;
};

class ScriptRejected : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptRejected, NamesTheFileAndLine) {
    std::istringstream in(std::string("set 773 1\n# fine\n") + GetParam().line + "\nframe\n");
    try {
        parse_script(in, "session.txt");
        FAIL() << "accepted";
    } catch (const UsageError& e) {
        std::string what = e.what();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(what.rfind("session.txt:3: ", 0), 0u) << what;
        EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos);
    }
}

// Quote errors give the column, from 1, of the quote that was never closed. In `expect "a b` seven
// characters come before it, hence 8. In the next row the last quote is escaped and closes
// nothing, so the one that opened the word, at 14, is named. `click 1,2` fails because the pair is
// a single word, and `hold 1 2 for` because, with no count after `for`, its first word is taken
// for a gauge.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptRejected,
    ::testing::Values(
        BadLine{"jump 3", "unknown step 'jump'"}, BadLine{"set 773", "TOKEN VALUE"},
        BadLine{"set 773 1 2", "TOKEN VALUE"}, BadLine{"set x 1", "token"}, BadLine{"bcd 23 zz", "hexadecimal"},
        BadLine{"frame 0", "count"}, BadLine{"frame 1 2", "at most one"}, BadLine{"click 1", "X Y"},
        BadLine{"click 1,2", "X Y"}, BadLine{"click g1 1 2", "'g1' is not a gauge line"},
        BadLine{"hold gauge01 1 2 3", "X Y"}, BadLine{"tick", "one tick"}, BadLine{"advance soon", "number"},
        BadLine{"render", "output file"}, BadLine{"render a.png b.png", "output file"}, BadLine{"press 1", "X Y"},
        BadLine{"press gauge01 1", "not a pixel coordinate"}, BadLine{"release 1 2", "takes nothing"},
        BadLine{"release g1", "'g1' is not a gauge line"}, BadLine{"draw gauge01 1", "'draw' takes nothing"},
        BadLine{"draw 1", "'1' is not a gauge line"}, BadLine{"frame 1001", "a count from 1 to 1000"},
        BadLine{"expect \"a b", "unclosed quote (the one at column 8)"},
        BadLine{"expect g \"e\" \"v\\\"", "unclosed quote (the one at column 14)"}, BadLine{"expect key", "key EVENT"},
        BadLine{"expect bcd 23 zz", "hexadecimal"}, BadLine{"expect var heading", "var VAR VALUE"},
        BadLine{"expect \"\" e v", "names a gauge and an element"},
        BadLine{"ramp heading 0 1 1000001", "from 1 to 1000000"},
        BadLine{"ramp heading 0 x 5", "to: 'x' is not a number"}, BadLine{"hold-value 81 1 0", "from 1 to 1000000"},
        BadLine{"set headin 1", "did you mean 'heading'?"},
        BadLine{"hold 1 2 for 0", "a count from 1 to 1000"}, BadLine{"hold 1 2 for", "'1' is not a gauge line"},
        BadLine{"hold 1 2 during 3", "X Y [for FRAMES]"}, BadLine{"click 1 2 for 3", "X Y"}));

// Quotes make one word of blanks and '#', keep \" and \\ as the characters, and end a word
// only where a blank follows.
TEST(Script, QuotedWordsAndTheExpectForms) {
    std::istringstream in(
        "expect gauge00 \"COM1 # standby\" \"say \\\"hi\\\" \\\\ \"  # a comment\n"
        "expect Brevanolis 12 x\"y z\"\n"
        "expect key com1_swap\n"
        "expect key 65564\n"
        "expect no-key\n"
        "expect var heading 90.5\n"
        "expect bcd com1_active 1850\n"
        "ramp heading 0 90 1000000\n"
        "hold-value 773 0 3\n"
        "set com1_standby 1\n");
    std::vector<Step> steps = parse_script(in, "s.txt");
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[0].kind, Kind::expect);
    EXPECT_EQ(steps[0].check, Step::Check::element);
    EXPECT_EQ(steps[0].target, "gauge00");
    EXPECT_EQ(steps[0].element, "COM1 # standby");
    // Both escapes are resolved and the blank before the closing quote is kept, so the expected
    // text ends in a backslash and a blank.
    EXPECT_EQ(steps[0].expected, "say \"hi\" \\ ");
    // A quote may open in the middle of a word: x"y z" loses its quotes, keeps the blank and stays
    // one word.
    EXPECT_EQ(steps[1].expected, "xy z");
    EXPECT_EQ(steps[2].check, Step::Check::key);
    // A key event's name is turned into its token while reading; a number, as in the next step, is
    // taken as it stands.
    EXPECT_EQ(steps[2].token, 66372u);
    EXPECT_EQ(steps[3].token, 65564u);
    EXPECT_EQ(steps[4].check, Step::Check::no_key);
    EXPECT_EQ(steps[5].check, Step::Check::var);
    EXPECT_EQ(steps[5].token, 81u);
    EXPECT_EQ(steps[5].value, 90.5);
    EXPECT_EQ(steps[6].check, Step::Check::bcd);
    EXPECT_EQ(steps[6].token, 23u);
    EXPECT_EQ(steps[6].word, 0x1850u);
    EXPECT_EQ(steps[7].kind, Kind::ramp);
    EXPECT_EQ(steps[7].value, 0);
    EXPECT_EQ(steps[7].to, 90);
    // The largest count a ramp takes; the rejected lines hold the value one past it.
    EXPECT_EQ(steps[7].count, 1000000);
    EXPECT_EQ(steps[8].kind, Kind::hold_value);
    EXPECT_EQ(steps[8].token, 773u);
    EXPECT_EQ(steps[8].count, 3);
    EXPECT_EQ(steps[9].token, 617u);
    // Describing a step does the reading in reverse: words with blanks are quoted and their quotes
    // and backslashes escaped again, gauge00 stays bare, and the script's own comment is gone.
    EXPECT_EQ(gaugehost::describe(steps[0]), "s.txt:1: expect gauge00 \"COM1 # standby\" \"say \\\"hi\\\" \\\\ \"");
}

// The frames one step may run, at the bound; one past it is the last row above.
TEST(Script, AFrameStepRunsUpToItsBound) {
    // The bound is taken from the limits header here, while the rejected lines spell 1000 and 1001
    // out, so a change of the limit has to reach those rows too.
    std::istringstream in("frame " + std::to_string(host::limits::kFramesPerStep) + "\n");
    std::vector<Step> steps = parse_script(in, "s.txt");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].count, host::limits::kFramesPerStep);
}

}  // namespace
}  // namespace tool_tests
