// run --changes: the first frame whole, then only what changed; --expect compares that.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "host/app/commands.h"
#include "host/engine/run_log.h"
#include "host/tools/changes_only.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using testing_support::Backend;

using gaugehost::LogLine;

// A log as the run's printer hands it on: frame and draw lines, element lines by gauge with
// their head as printed, every other line as it is.
struct Log {
    std::vector<LogLine> lines;
    // Appends a line and returns the log itself, as the other methods do, so that a test can write
    // a whole run as one chain.
    Log& frame(int n, double tick) {
        lines.push_back(gaugehost::frame_log_line(n, tick));
        return *this;
    }
    Log& draw(std::size_t gauge, double tick) {
        lines.push_back(gaugehost::draw_log_line(gauge, "gauge0" + std::to_string(gauge), tick));
        return *this;
    }
    // Head and value are handed over apart, without the blank that stands between them in the
    // printed line: the head `  #0  static image (0,0)` and the value `hidden` come out as `  #0
    // static image (0,0) hidden`.
    Log& element(std::size_t gauge, const std::string& head, const std::string& value) {
        lines.push_back(gaugehost::element_log_line(gauge, {.head = head, .value = value}));
        return *this;
    }
    Log& other(const std::string& text) {
        lines.push_back(gaugehost::other_log_line(text));
        return *this;
    }
};

// Passes the lines one by one through ChangesOnly into a PrintedLog that writes to a string. end()
// has to follow the last line, because the final block may still have something to report when it
// closes.
std::string cut(const Log& log) {
    std::ostringstream out;
    gaugehost::PrintedLog printed(out);
    gaugehost::ChangesOnly changes(printed);
    for (const LogLine& line : log.lines) changes.line(line);
    changes.end();
    return out.str();
}

TEST(ChangesOnly, KeepsTheFirstFrameAndEveryOtherLineAndCutsWhatStayed) {
    Log log;
    log.frame(1, 0)
        .element(0, "  gauge00 #0  static image (0,0)", "hidden")
        .element(0, "  gauge00 #1  string (110,63)", "\"100.00\" -> 13")
        .element(1, "  gauge01 #4  icon (362,143)", "image 0 of 2");
    // A pointer line is no element line and passes through uncut. It prints the position on the
    // gauge, 613,88, then the area, and then the point given as `at`, 380,156.
    log.lines.push_back(gaugehost::pointer_log_line(
        {.verb = "click", .gauge = "gauge01", .x = 613, .y = 88, .at = host::panel::Point{380, 156}, .area = 9}));
    // The draw at tick 18 moves the icon to image 1, and frame 3 shows image 1 again. That line is
    // cut, so a draw must update the values that the next frame is compared with.
    log.other("gauge01 key event 65715 (0x100B3) value 0")
        .frame(2, 18)
        .element(0, "  gauge00 #0  static image (0,0)", "hidden")
        .element(0, "  gauge00 #1  string (110,63)", "\"118.50\" -> 13")
        .element(1, "  gauge01 #4  icon (362,143)", "image 0 of 2")
        .draw(1, 18)
        .element(1, "  gauge01 #4  icon (362,143)", "image 1 of 2")
        .frame(3, 36)
        .element(0, "  gauge00 #1  string (110,63)", "\"118.50\" -> 13")
        .element(1, "  gauge01 #4  icon (362,143)", "image 1 of 2")
        .frame(4, 54)
        .element(0, "  gauge00 #1  string (110,63)", "\"118.50\" -> 13")
        .element(1, "  gauge01 #4  icon (362,143)", "image 1 of 2")
        .other("wrote on.png (640x380)");
    // From frame 3 on, #0 has no line. A static image is listed while hidden, so its absence is a
    // change and is printed as `visible`, once: frame 4 lacks it too and says nothing. The heading
    // of frame 4 stays although nothing under it changed.
    EXPECT_EQ(cut(log),
              "frame 1 (tick 0)\n"
              "  gauge00 #0  static image (0,0) hidden\n"
              "  gauge00 #1  string (110,63) \"100.00\" -> 13\n"
              "  gauge01 #4  icon (362,143) image 0 of 2\n"
              "click gauge01:613,88: area 9 at 380,156\n"
              "gauge01 key event 65715 (0x100B3) value 0\n"
              "frame 2 (tick 18)\n"
              "  gauge00 #1  string (110,63) \"118.50\" -> 13\n"
              "draw gauge01 (tick 18)\n"
              "  gauge01 #4  icon (362,143) image 1 of 2\n"
              "frame 3 (tick 36)\n"
              "  gauge00 #0  static image (0,0) visible\n"
              "frame 4 (tick 54)\n"
              "wrote on.png (640x380)\n");
}

// The draw block has no line for gauge00, whose #0 was hidden. That absence must not be read as
// `visible`, since only gauge01 was drawn. The icon kept its image, which leaves the draw line
// standing alone.
TEST(ChangesOnly, ADrawOfOneGaugeSaysNothingOfTheOthers) {
    Log log;
    log.frame(1, 0)
        .element(0, "  gauge00 #0  static image (0,0)", "hidden")
        .element(1, "  gauge01 #4  icon (362,143)", "image 0 of 2")
        .draw(1, 0)
        .element(1, "  gauge01 #4  icon (362,143)", "image 0 of 2");
    EXPECT_EQ(cut(log),
              "frame 1 (tick 0)\n"
              "  gauge00 #0  static image (0,0) hidden\n"
              "  gauge01 #4  icon (362,143) image 0 of 2\n"
              "draw gauge01 (tick 0)\n");
}

// The last block's static images shown again are said at the end of the run.
TEST(ChangesOnly, TheEndClosesTheLastBlock) {
    // Frame 2 lists no element and no later frame follows it, so the `visible` line can come out
    // only through end(). The heads here carry no gauge name, the form that a run of a single
    // module prints.
    Log log;
    log.frame(1, 0).element(0, "  #0  static image (0,0)", "hidden").frame(2, 0);
    EXPECT_EQ(
        cut(log),
        "frame 1 (tick 0)\n  #0  static image (0,0) hidden\nframe 2 (tick 0)\n  #0  static image (0,0) visible\n");
}

// Runs the whole command on a real gauge, once per backend, where the tests above feed ChangesOnly
// lines made by hand.
class RunChanges : public ::testing::TestWithParam<Backend> {};

// Power, a frame where nothing happens, ON, a frame that shows it.
const char* kScript = "set 773 1\nframe\nframe\nclick 370 340\nframe\n";

TEST_P(RunChanges, AFrameShowsOnlyWhatTheClickChanged) {
    ScratchDir dir;
    std::ofstream(dir / "s.txt") << kScript;
    std::string module = testing_support::module_path(GetParam(), "Brevanolis");
    std::ostringstream full, changes, err;
    // The same script runs twice, without and with --changes, so that the full log can serve as
    // the measure for the cut one.
    ASSERT_EQ(gaugehost::gaugehost_main({"run", module, dir / "s.txt"}, full, err), 0) << err.str();
    ASSERT_EQ(gaugehost::gaugehost_main({"run", module, dir / "s.txt", "--changes"}, changes, err), 0) << err.str();
    std::string f = full.str(), c = changes.str();
    std::size_t second = c.find("frame 2 ");
    ASSERT_NE(second, std::string::npos) << c;
    EXPECT_EQ(c.substr(0, second), f.substr(0, f.find("frame 2 "))) << "the first frame whole";
    std::string rest = c.substr(second);
    // Nothing changes in frame 2, which leaves its bare heading. The lines of the click come
    // between the frames as in a full log, and its effect shows in frame 3 as four icons; the
    // elements drawn again with the same value are gone.
    EXPECT_EQ(rest,
              "frame 2 (tick 0)\n"
              "click 370,340: area 2\n"
              "sound \"sound\\\\click2.wav\" flags 0x20001\n"
              "frame 3 (tick 0)\n"
              "  #20 icon (356,328) image 1 of 2\n"
              "  #25 icon (74,293) image 1 of 3\n"
              "  #27 icon (285,293) image 1 of 3\n"
              "  #30 icon (92,34) image 1 of 2\n");
    // Each of those lines is in the full log's frame 3, and the full log lists more there.
    std::string full_third = f.substr(f.find("frame 3 "));
    for (const char* line : {"  #20 icon (356,328) image 1 of 2\n", "  #30 icon (92,34) image 1 of 2\n"})
        EXPECT_NE(full_third.find(line), std::string::npos) << line;
    // The string #1 is drawn in frame 3 of the full log yet missing from the cut one, so it was
    // the cut that dropped it. Numbers are padded to two places, hence the two blanks after #1.
    EXPECT_NE(full_third.find("  #1  string (110,63)"), std::string::npos);
}

TEST_P(RunChanges, ExpectComparesTheCutOutput) {
    ScratchDir dir;
    std::ofstream(dir / "s.txt") << kScript;
    std::string module = testing_support::module_path(GetParam(), "Brevanolis");
    std::ostringstream saved, err;
    ASSERT_EQ(gaugehost::gaugehost_main({"run", module, dir / "s.txt", "--changes"}, saved, err), 0) << err.str();
    std::ofstream(dir / "saved.txt") << saved.str();
    std::string changed = saved.str();
    // The text replaced is 25 characters long, up to and including the image number, so ` of 3`
    // after it stays and the saved file differs from the run in a single digit.
    changed.replace(changed.find("#25 icon (74,293) image 1"), 25, "#25 icon (74,293) image 2");
    std::ofstream(dir / "changed.txt") << changed;
    std::ostringstream full;
    ASSERT_EQ(gaugehost::gaugehost_main({"run", module, dir / "s.txt"}, full, err), 0) << err.str();
    std::ofstream(dir / "full.txt") << full.str();

    struct Case {
        std::string saved;
        bool changes;
        int code;
        std::string line;  // on stdout when it matches, else on stderr
    };
    // A saved output matches only a run of the same kind. Frame 1 is whole in both kinds, so
    // mixing them first shows in frame 2: the full log has #1 there, while the cut one goes
    // straight on to the click. The edited file differs later, in frame 3, and there the message
    // names the element and both values.
    const Case cases[] = {
        {dir / "saved.txt", true, 0, "matches " + (dir / "saved.txt")},
        {dir / "changed.txt", true, 1,
         "changed.txt: frame 3: #25 icon (74,293): expected 'image 2 of 3', got 'image 1 of 3'"},
        {dir / "full.txt", true, 1, "full.txt: frame 2: expected '  #1  string (110,63)"},
        {dir / "saved.txt", false, 1, "saved.txt: frame 2: expected 'click 370,340: area 2', got '  #1  string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        std::vector<std::string> args = {"run", module, dir / "s.txt", "--expect", c.saved};
        if (c.changes) args.push_back("--changes");
        std::ostringstream out, e;
        EXPECT_EQ(gaugehost::gaugehost_main(args, out, e), c.code) << e.str();
        EXPECT_NE((c.code == 0 ? out : e).str().find(c.line), std::string::npos) << out.str() << e.str();
    }
}

// The printer's element lines in their parts: the text is print_views' line, and the head,
// name and value are what reading that line back from a saved log gives, so --expect names a
// difference the same whichever side it reads.
TEST_P(RunChanges, ElementLinesInPartsAreThePrintedLines) {
    std::unique_ptr<host::GaugeHost> gauge = testing_support::load_hosted_gauge(GetParam(), "Brevanolis");
    gauge->install();
    gauge->set_var(773, 1);
    // One set of views feeds both print_views and view_lines, so a difference between the two
    // texts can come only from the formatting.
    std::vector<host::ElementView> views = gauge->frame();
    std::ostringstream printed;
    gaugehost::print_views(printed, *gauge, views, "  gauge01 ");
    std::vector<gaugehost::ViewLine> lines = gaugehost::view_lines(*gauge, views, "gauge01", "  gauge01 ");
    // Guards against a loop that passes because it has little or nothing to compare.
    ASSERT_GT(lines.size(), 5u);
    std::string joined;
    for (const gaugehost::ViewLine& line : lines) {
        SCOPED_TRACE(line.text());
        joined += line.text() + "\n";
        std::optional<gaugehost::LogElement> read = gaugehost::log_element(line.text());
        // An ASSERT, since the lines below dereference the optional, which is empty when the text
        // is not read as an element line.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->name, line.name);
        EXPECT_EQ(read->value, line.value);
        EXPECT_EQ(read->gauge, "gauge01");
        // value_at is the position in the line where the value begins, so the text in front of it
        // must be exactly the head.
        EXPECT_EQ(line.text().substr(0, read->value_at), line.head);
    }
    EXPECT_EQ(joined, printed.str());
}

// Only RunChanges takes a backend. The ChangesOnly tests load no module and run once.
INSTANTIATE_TEST_SUITE_P(Backends, RunChanges, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace tool_tests
