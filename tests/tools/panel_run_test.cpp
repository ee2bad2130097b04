// run --panel plays one script across a window's gauges; run --expect turns its output into a
// regression check that names the first difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/app/commands.h"
#include "host/tools/expect.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;

// Both native gauges, each with only its face: Brevanolis native, TESMORA at half size.
fs::path native_panel(const ScratchDir& dir) {
    // The two folders are siblings. The tests that use this panel pass no --gauges, and the
    // modules are still found, because the search covers a gauges folder beside the panel's own
    // folder as well as that folder itself.
    fs::path gauges = dir.path() / "gauges", panel = dir.path() / "panel";
    fs::create_directories(panel);
    for (const char* name : {"Brevanolis", "TESMORA"}) {
        // Each module gets a folder of its own name for its bitmaps, next to the module file.
        fs::create_directories(gauges / name);
        // A link avoids copying the module. NATIVE_MODULE_DIR has to be absolute for this, since a
        // relative target would be resolved from the link's own folder.
        fs::create_symlink(fs::path(NATIVE_MODULE_DIR) / (std::string(name) + ".so"),
                           gauges / (std::string(name) + ".so"));
    }
    // The dimensions matter to the tests, the colours do not: 418x366 here and 418x180 for TESMORA
    // are the sizes that the placements, click points and expected warnings are worked out from.
    write_file(gauges / "Brevanolis" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {8, 8, 8}), 8)));
    write_file(gauges / "TESMORA" / "1600.bmp", make_bmp_file(make_dib(solid(418, 180, {9, 9, 9}), 8)));
    // gauge01 is given 209 of its 418 pixels of width, so it is drawn at half size, 209x90. The
    // first line's spelling differs from the file names on purpose.
    std::ofstream(panel / "panel.cfg") << "[Window00]\nsize_mm=640,380\n"
                                          "gauge00=brevanolis!BREVANOLIS, 0, 0 // any case\n"
                                          "gauge01=TESMORA!TESMORA, 428, 12, 209\n";
    // Callers may write another panel.cfg to this path and keep the gauges folder as it is.
    return panel / "panel.cfg";
}

// ON of each gauge: Brevanolis (370, 340) native; TESMORA (380, 157) at half size from (428, 12).
const char* kScript =
    "set 773 1\n"
    "tick 100\n"
    "frame\n"
    "click gauge00 370 340\n"
    "click gauge01 618 90\n"
    "advance 25\n"
    "click gauge01 5 5      # outside its place\n";

// Traces a window point back to a gauge point. gauge00 sits at 0,0 in its own size, so 370,340
// stays as it is. For gauge01, 618 - 428 = 190 and 90 - 12 = 78; doubling gives 380,156, but the
// log says 381,157, which is the middle of the window pixel doubled: 190.5 * 2 and 78.5 * 2. The
// script asks for one frame only; the second, at tick 125, comes from "advance 25" after tick 100.
TEST(PanelRun, OneScriptDrivesEveryGaugeAndClicksReachTheNamedOne) {
    ScratchDir dir;
    fs::path cfg = native_panel(dir);
    std::ofstream(dir / "s.txt") << kScript << "render " << (dir / "w.png") << "\n";
    std::ostringstream out, err;
    // ASSERT, because a failed run has no log worth searching; its stderr is printed instead.
    ASSERT_EQ(gaugehost::gaugehost_main({"run", "--panel", cfg.string(), dir / "s.txt"}, out, err), 0) << err.str();
    std::string o = out.str();
    // Each piece is searched for from the start of the log, so this proves presence, not order.
    // The icon of gauge01 going from image 0 to image 1 shows that its click took effect by the
    // next frame.
    for (const char* expected :
         {"frame 1 (tick 100)\n  gauge00 #1  string (110,63)", "  gauge01 #4  icon (362,143) image 0 of 2\n",
          "click gauge00:370,340: area 2 at 370,340\ngauge00 sound \"sound\\\\click2.wav\" flags 0x20001\n",
          "click gauge01:618,90: area 9 at 381,157\ngauge01 key event", "frame 2 (tick 125)",
          "  gauge01 #4  icon (362,143) image 1 of 2\n", "click gauge01:5,5: outside gauge01\n", "(640x380)\n"})
        EXPECT_NE(o.find(expected), std::string::npos) << expected << "\n" << o;
    // A click outside its gauge is logged and warned about with its script line, the seventh, but
    // the run goes on and still exits 0.
    EXPECT_NE(err.str().find((dir / "s.txt") + ":7: warning: click gauge01:5,5 lies outside gauge01's place"),
              std::string::npos)
        << err.str();
    // The picture has one pixel for each unit of size_mm.
    EXPECT_EQ(read_png(dir / "w.png").width, 640);
}

TEST(PanelRun, StepsThatDoNotFitAPanelFailWithTheirLine) {
    ScratchDir dir;
    fs::path cfg = native_panel(dir);
    struct Case {
        const char* script;
        int exit_code;
        // Starts at the line number, since the script's path in front of it is known only once the
        // scratch directory exists.
        const char* message;
    };
    const Case cases[] = {
        // The hint gives the form of a script line.
        {"click 370 340\n", 2, ":1: click 370,340: a pointer step among several gauges names its gauge line (click gauge01 X Y)"},
        // Refused before the first step runs: no output comes before the error.
        {"set 773 1\nframe\nhold gauge07 1 1\n", 2,
         ":3: hold gauge07:1,1: no gauge line 'gauge07' in [Window00] (gauge00, gauge01)"},
    };
    for (const Case& c : cases) {
        // Opening the file again empties it, so each case runs its own script alone.
        std::ofstream(dir / "s.txt") << c.script;
        std::ostringstream out, err;
        EXPECT_EQ(gaugehost::gaugehost_main({"run", "--panel", cfg.string(), dir / "s.txt"}, out, err), c.exit_code);
        EXPECT_EQ(err.str(), "gaugehost: " + (dir / "s.txt") + c.message + "\n");
        EXPECT_EQ(out.str(), "");
    }
    // A gauge line without --panel.
    std::ofstream(dir / "s.txt") << "click gauge01 1 1\n";
    std::ostringstream out, err;
    // A module given by its file has no gauge lines, so a step that names one is refused with the
    // usage code 2.
    EXPECT_EQ(
        gaugehost::gaugehost_main({"run", std::string(NATIVE_MODULE_DIR) + "/Brevanolis.so", dir / "s.txt"}, out, err),
        2);
    EXPECT_EQ(err.str(), "gaugehost: " + (dir / "s.txt") +
                             ":1: click gauge01:1,1: names a gauge line, which needs several modules or --panel\n");
}

// A panel with one gauge needs no gauge line in its steps, named or not the step reaches it.
TEST(PanelRun, APanelsOneGaugeIsTheOneAStepMeans) {
    ScratchDir dir;
    fs::path cfg = native_panel(dir);
    // Replaces the two-gauge panel. TESMORA stays in the gauges folder, but what counts is the
    // number of gauge lines in the window, now one.
    std::ofstream(cfg) << "[Window00]\nsize_mm=640,380\ngauge00=Brevanolis!Brevanolis, 0, 0\n";
    std::ofstream(dir / "s.txt") << "set 773 1\nframe\nclick 370 340\nclick gauge00 370 340\ndraw\n";
    std::ostringstream out, err;
    ASSERT_EQ(gaugehost::gaugehost_main({"run", "--panel", cfg.string(), dir / "s.txt"}, out, err), 0) << err.str();
    std::string o = out.str();
    // The log names the gauge line either way.
    std::size_t first = o.find("click gauge00:370,340: area 2"), second = o.find("click gauge00:370,340: area 2", first + 1);
    EXPECT_NE(first, std::string::npos) << o;
    // The second search starts one past the first hit, so one log line cannot satisfy both. If the
    // first search fails, npos + 1 wraps to 0 and the second fails as well.
    EXPECT_NE(second, std::string::npos) << o;
    EXPECT_NE(o.find("draw gauge00"), std::string::npos) << o;
}

// Changes the first occurrence in a copy, leaving the caller's text alone. A missing pattern is
// reported, because the text would otherwise stay equal to the real run and the case would test
// nothing. EXPECT is used since ASSERT cannot be used in a function that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(PanelRun, ExpectMatchesASavedRunAndNamesTheFirstDifference) {
    ScratchDir dir;
    fs::path cfg = native_panel(dir);
    std::ofstream(dir / "s.txt") << kScript;
    std::vector<std::string> run = {"run", "--panel", cfg.string(), dir / "s.txt"};
    std::ostringstream saved, ignored;
    // This run supplies the baseline that the cases below edit, so they follow the program's real
    // output and not a copy typed in here. Its stderr, with the warning for the outside click, is
    // no part of what is saved.
    ASSERT_EQ(gaugehost::gaugehost_main(run, saved, ignored), 0);

    struct Case {
        const char* name;
        std::string saved;
        int exit_code;
        std::string message;  // stdout on a match, stderr otherwise
    };
    std::string s = saved.str();
    // Made before the cases, because their messages contain the path; the file itself is written
    // anew for each case.
    std::string expect = dir / "saved.txt";
    // Each case after the first changes one thing, so the first difference is known in advance.
    // "expected" is the saved file's side and "got" the run's. A click is placed under the frame
    // before it, hence frame 1 for the gauge00 click. The last two differ in length: an added line
    // meets the end of the run, and cutting the text at the final click leaves the run with one
    // line too many.
    const Case cases[] = {
        {"same", s, 0, "matches " + expect + " (" + std::to_string(std::count(s.begin(), s.end(), '\n')) + " lines)\n"},
        {"element", replaced(s, "gauge01 #4  icon (362,143) image 1 of 2", "gauge01 #4  icon (362,143) image 0 of 2"),
         1,
         "gaugehost: " + expect +
             ": frame 2: gauge01 #4 icon (362,143): expected 'image 0 of 2', got 'image 1 of 2'\n"},
        {"tick", replaced(s, "frame 2 (tick 125)", "frame 2 (tick 126)"), 1,
         "gaugehost: " + expect + ": frame 2: tick: expected '126', got '125'\n"},
        {"click", replaced(s, "click gauge00:370,340: area 2 at 370,340", "click gauge00:370,340: area 3 at 370,340"),
         1,
         "gaugehost: " + expect +
             ": frame 1: click gauge00:370,340: expected 'area 3 at 370,340', got 'area 2 at 370,340'\n"},
        {"longer", s + "frame 3 (tick 125)\n", 1,
         "gaugehost: " + expect + ": frame 3: expected 'frame 3 (tick 125)', got the end of the run\n"},
        {"shorter", s.substr(0, s.rfind("click gauge01:5,5")), 1,
         "gaugehost: " + expect + ": frame 2: expected the end of the run, got 'click gauge01:5,5: outside gauge01'\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(expect) << c.saved;
        // A copy, so that --expect is not added again with every case.
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--expect", expect});
        std::ostringstream out, err;
        EXPECT_EQ(gaugehost::gaugehost_main(args, out, err), c.exit_code) << c.name;
        // With --expect the run's log is not printed. A match leaves just the summary on stdout; a
        // difference leaves stdout empty and one line on stderr, without the script's usual
        // warning about the outside click.
        if (c.exit_code == 0) {
            EXPECT_EQ(out.str(), c.message) << c.name;
        } else {
            EXPECT_TRUE(out.str().empty()) << c.name;
            EXPECT_EQ(err.str(), c.message) << c.name;
        }
    }
}

TEST(Expect, ElementLinesOfOneModuleAndOtherLinesSplitWhereTheirValueStarts) {
    using gaugehost::LogLine;
    // head is the line as printed, up to its value; name is the same with single spaces, for use
    // in messages. The leading 0 is the gauge's index.
    auto element = [](const std::string& head, const std::string& name, const std::string& value) {
        return gaugehost::element_log_line(0, {.head = head, .name = name, .value = value});
    };
    struct Case {
        std::string expected;
        LogLine got;
        std::string message;
    };
    // Where the heads agree, as in the first case, the message gives the name and then just the
    // two values. In the second the heads differ, so there is no common name and both lines are
    // shown whole, the run's put together from head, a space and value. The third kind of line has
    // no split and is shown whole too.
    const Case cases[] = {
        {"  #1  string (110,63) \"118.50\" -> 13",
         element("  #1  string (110,63)", "#1 string (110,63)", "\"121.90\" -> 13"),
         "frame 4: #1 string (110,63): expected '\"118.50\" -> 13', got '\"121.90\" -> 13'"},
        {"  #0  static image (0,0) hidden", element("  #21 slider (144,148)", "#21 slider (144,148)", "x 0 y 0 hidden"),
         "frame 4: expected '  #0  static image (0,0) hidden', got '  #21 slider (144,148) x 0 y 0 hidden'"},
        {"key event 65637 (0x10065) value 0", gaugehost::other_log_line("key event 65638 (0x10066) value 0"),
         "frame 4: expected 'key event 65637 (0x10065) value 0', got 'key event 65638 (0x10066) value 0'"},
    };
    for (const Case& c : cases) {
        // The saved text is given complete at the start; the run's lines are then fed in one at a
        // time, in the order they are logged.
        gaugehost::ExpectedOutput compare("frame 4 (tick 0)\n" + c.expected + "\n");
        // Equal to the first saved line, so it passes, and it sets the place, "frame 4", that the
        // message begins with.
        compare.line(gaugehost::frame_log_line(4, 0));
        compare.line(c.got);
        EXPECT_EQ(compare.difference(), c.message);
    }
    // Lines of a gauge drawn again between frames are placed after the frame they follow.
    gaugehost::ExpectedOutput after_draw("frame 4 (tick 0)\ndraw gauge01 (tick 0)\n  gauge01 #1  string (110,63) \"1\"\n");
    after_draw.line(gaugehost::frame_log_line(4, 0));
    // Moves the place on from the frame to the redraw, so the message reads "frame 4, then draw
    // gauge01".
    after_draw.line(gaugehost::draw_log_line(1, "gauge01", 0));
    after_draw.line(gaugehost::element_log_line(
        1, {.head = "  gauge01 #1  string (110,63)", .name = "gauge01 #1 string (110,63)", .value = "\"2\""}));
    EXPECT_EQ(after_draw.difference(),
              "frame 4, then draw gauge01: gauge01 #1 string (110,63): expected '\"1\"', got '\"2\"'");
    gaugehost::ExpectedOutput same("a\nb\n");
    same.line(gaugehost::other_log_line("a"));
    same.line(gaugehost::other_log_line("b"));
    // No value means no difference. Lines before the first frame are compared like the others, and
    // lines() counts the two fed in.
    EXPECT_EQ(same.difference(), std::nullopt);
    EXPECT_EQ(same.lines(), 2);
}

}  // namespace
}  // namespace tool_tests

namespace tool_tests {
namespace {

// A panel.cfg the native gauges folder serves, with one line at fault: the whole of stderr
// (but the renderer's notes on bitmaps a native build lacks), and a picture only without errors.
struct BadPanel {
    // Used as the test's name by the lambda at the end of the list, so it must be unique and free
    // of spaces and punctuation.
    const char* name;
    const char* cfg;  // $DIR: the scratch directory
    int exit_code;
    const char* err;
    // More command-line arguments, put after the common ones; a case without any can leave this
    // out.
    std::vector<std::string> extra = {};
};

class PanelRejected : public ::testing::TestWithParam<BadPanel> {};

TEST_P(PanelRejected, WithItsLinesAndExitCode) {
    ScratchDir dir;
    fs::path cfg = native_panel(dir);
    // Written for every case, though only BackgroundNotABitmap refers to it. Its first two bytes
    // are not "BM", which is what that warning reports.
    write_file(dir.path() / "panel" / "junk.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P'});
    std::string text = GetParam().cfg, dir_text = dir.path().string();
    std::ofstream(cfg) << text;
    std::vector<std::string> args = {"render", "--panel", cfg.string(), "-o", dir / "w.png"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    std::ostringstream out, err;
    EXPECT_EQ(gaugehost::gaugehost_main(args, out, err), GetParam().exit_code);
    std::string expected = GetParam().err;
    // Fills in the scratch path wherever $DIR stands. The search restarts at the beginning each
    // time, so it ends only because the path itself does not contain "$DIR".
    for (auto at = expected.find("$DIR"); at != std::string::npos; at = expected.find("$DIR"))
        expected.replace(at, 4, dir_text);
    // Drops the lines that begin with "warning: gauge". The panel's own warnings begin with the
    // path of panel.cfg, so they are kept and compared.
    std::istringstream lines(err.str());
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("warning: gauge", 0) != 0) kept += line + "\n";
    EXPECT_EQ(kept, expected);
    // Holds both ways: warnings alone still give a picture, and a refused panel must not leave one
    // behind.
    EXPECT_EQ(fs::exists(dir / "w.png"), GetParam().exit_code == 0);
}

// The first two cases sit exactly on the edge: x 640 is the first column past a window 640 wide,
// and y -366 with height 366 ends one row above it. A width of 100 gives the height 43, from 180 *
// 100 / 418 = 43.06. Faults in the window's lines are listed with their line and then counted in a
// closing "not drawn" line; a wrong --window or --click gets a single line that starts with
// "gaugehost:". A gauge whose module is not found is a placeholder and cannot be clicked.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelRejected,
    ::testing::Values(
        BadPanel{"GaugePastTheRightEdge", "[Window00]\nsize_mm=640,380\ngauge00=TESMORA!TESMORA, 640, 0, 100\n", 0,
                 "$DIR/panel/panel.cfg:3: warning: gauge00 at (640,0) size 100x43 lies entirely outside the 640x380 "
                 "window\n"},
        BadPanel{"GaugeJustAboveTheTop", "[Window00]\nsize_mm=640,380\ngauge00=Brevanolis!Brevanolis, 0, -366\n", 0,
                 "$DIR/panel/panel.cfg:3: warning: gauge00 at (0,-366) size 418x366 lies entirely outside the 640x380 "
                 "window\n"},
        BadPanel{"NumberDoesNotParse", "[Window00]\nsize_mm=640,380\ngauge00=Brevanolis!Brevanolis, ten, 0\n", 2,
                 "$DIR/panel/panel.cfg:3: gauge00 x: 'ten' is not a whole number\n"
                 "gaugehost: $DIR/panel/panel.cfg: [Window00] not drawn: 1 error\n"},
        BadPanel{"BackgroundMissing", "[Window00]\nfile=none.bmp\nsize_mm=640,380\n", 0,
                 "$DIR/panel/panel.cfg:2: warning: no background bitmap $DIR/panel/none.bmp; filled with a neutral "
                 "grey\n"},
        BadPanel{"BackgroundNotABitmap", "[Window00]\nsize_mm=640,380\nfile=junk.bmp\n", 0,
                 "$DIR/panel/panel.cfg:3: warning: $DIR/panel/junk.bmp: malformed bitmap: not a BMP file (no BM "
                 "signature); filled with a neutral grey\n"},
        BadPanel{"BackgroundTheFolderItself", "[Window00]\nsize_mm=640,380\nfile=.\n", 2,
                 "$DIR/panel/panel.cfg:3: '.' names no file inside the panel folder\n"
                 "gaugehost: $DIR/panel/panel.cfg: [Window00] not drawn: 1 error\n"},
        BadPanel{"NoSize", "; no size\n[Window00]\ngauge00=Brevanolis!Brevanolis, 0, 0\n", 2,
                 "$DIR/panel/panel.cfg:2: [Window00] has no size_mm and no background bitmap to size it\n"
                 "gaugehost: $DIR/panel/panel.cfg: [Window00] not drawn: 1 error\n"},
        BadPanel{"WindowNotThere",
                 "[Window00]\nsize_mm=640,380\n",
                 2,
                 "gaugehost: $DIR/panel/panel.cfg: no [Window03] (windows: 0)\n",
                 {"--window", "3"}},
        BadPanel{"ClickOnALineNotThere",
                 "[Window00]\nsize_mm=640,380\ngauge00=Brevanolis!Brevanolis, 0, 0\ngauge01=Gone!X, 0, 0\n",
                 2,
                 "gaugehost: click gauge01:1,1: no gauge line 'gauge01' in [Window00] (gauge00, it is a placeholder)\n",
                 {"--click", "gauge01:1,1"}},
        BadPanel{"ClickWithoutAGaugeLine",
                 "[Window00]\nsize_mm=640,380\n",
                 2,
                 "gaugehost: click 1,1: a pointer step among several gauges names its gauge line (--click gauge01:X,Y)\n",
                 {"--click", "1,1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window with errors plays no script, with --expect and --changes too: every problem, then one line.
TEST(PanelRun, AWindowWithErrorsIsNotRunAndSaysEveryProblem) {
    ScratchDir dir;
    fs::path cfg = native_panel(dir);
    // Two errors and one warning: a y that is no number, a module that does not exist, and a width
    // of 0. The one in the middle only makes a placeholder.
    std::ofstream(cfg) << "[Window00]\nsize_mm=640,380\ngauge00=Brevanolis!Brevanolis, 0, x\n"
                          "gauge01=Gone!Gauge, 0, 0\ngauge02=TESMORA!TESMORA, 0, 0, 0\n";
    std::ofstream(dir / "s.txt") << kScript;
    // Gives --expect a file to read. No difference is reported against it, since the expected
    // stderr holds only the panel's problems.
    std::ofstream(dir / "saved.txt") << "frame 1 (tick 100)\n";
    std::string c = cfg.string();
    const std::string expected = c + ":3: gauge00 y: 'x' is not a whole number\n" + c +
                                 ":5: gauge02 width: 0 is outside 1 to 4096\n" + c +
                                 ":4: warning: gauge01: no module 'Gone' (.gau or .so) in " + (dir / "gauges") +
                                 " or " + (dir / "panel") + "; drawn as a placeholder\ngaugehost: " + c +
                                 ": [Window00] not drawn: 2 errors\n";
    // All four combinations must give the same stderr, an empty stdout and exit code 2. With
    // --expect that also tells a broken panel from a run that differs, which exits 1.
    for (bool compare : {false, true})
        for (bool changes : {false, true}) {
            std::vector<std::string> args = {"run", "--panel", c, dir / "s.txt"};
            if (compare) args.insert(args.end(), {"--expect", dir / "saved.txt"});
            if (changes) args.push_back("--changes");
            std::ostringstream out, err;
            EXPECT_EQ(gaugehost::gaugehost_main(args, out, err), 2);
            EXPECT_EQ(err.str(), expected) << (compare ? "with --expect" : "") << (changes ? " with --changes" : "");
            EXPECT_EQ(out.str(), "");
        }
}

TEST(PanelRun, TheWorkedSessionOnTheRealModulesReplaysToItsOwnSavedOutput) {
    // Needs the built .gau modules; without them the test fails at once and names the missing
    // file, and is not skipped.
    for (const char* module : {"Brevanolis.gau", "TESMORA.gau"})
        ASSERT_TRUE(fs::exists(fs::path(GAU_DIR) / module)) << GAU_DIR << "/" << module << " not built";
    ScratchDir dir;
    // The panel and its script are the ones in DOCS_DIR, while the modules are elsewhere, so
    // --gauges names their folder.
    std::vector<std::string> run = {"run", "--panel", std::string(DOCS_DIR) + "/panel.cfg", "--gauges", GAU_DIR,
                                    std::string(DOCS_DIR) + "/panel-session.txt"};
    CommandResult first = run_gaugehost(run);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // A few fixed lines are checked first; otherwise a run with wrong output would still match
    // itself below. Each click line gives the window point, then the gauge point it maps to.
    for (const char* expected : {"click gauge00:374,348: area 2 at 370,340\n", "click gauge01:613,88: area 9 at 380,156\n",
                                 "  gauge00 #1  string (110,63) \"118.50\"", "frame 3 (tick 137)\n"})
        EXPECT_NE(first.out.find(expected), std::string::npos) << expected << "\n" << first.out;
    write_file(dir.path() / "saved.txt", std::vector<uint8_t>(first.out.begin(), first.out.end()));
    // The same arguments with --expect added: the second run has to repeat the first line for
    // line, so nothing in the log may vary between runs.
    run.insert(run.end(), {"--expect", dir / "saved.txt"});
    CommandResult again = run_gaugehost(run);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the line count open.
    EXPECT_EQ(again.out.rfind("matches ", 0), 0u) << again.out;
}

// A plain TEST that shares only the name. The parameterised tests are registered as
// Cases/PanelRejected, so the two do not mix in one suite.
TEST(PanelRejected, APanelCfgThatIsNotThereIsAFileFailure) {
    std::ostringstream out, err;
    // Exit 1, where a panel.cfg that opens but has errors in it gives 2.
    EXPECT_EQ(gaugehost::gaugehost_main({"render", "--panel", "/nonexistent/panel.cfg", "-o", "/nonexistent/w.png"},
                                        out, err),
              1);
    std::string e = err.str();
    EXPECT_EQ(e.rfind("gaugehost: /nonexistent/panel.cfg: cannot open panel.cfg", 0), 0u) << e;
    // One newline means one message: nothing more is reported after the file fails to open.
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1);
}

}  // namespace
}  // namespace tool_tests
