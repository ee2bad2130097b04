// A script's press holds the button down until release, repeating between frames on the live
// panel's schedule; a draw shows a gauge again between frames; several modules run side by
// side as gauge lines in their own pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/app/commands.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;

const std::string kBrevanolisSo = std::string(NATIVE_MODULE_DIR) + "/Brevanolis.so";
const std::string kTesmoraSo = std::string(NATIVE_MODULE_DIR) + "/TESMORA.so";

// Each native gauge's face, so that it has a size: Brevanolis 418x366, TESMORA 418x180.
std::string faces(const ScratchDir& dir) {
    fs::create_directories(dir.path() / "art");
    write_file(dir.path() / "art" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {8, 8, 8}), 8)));
    write_file(dir.path() / "art" / "1600.bmp", make_bmp_file(make_dib(solid(418, 180, {9, 9, 9}), 8)));
    return dir / "art";
}

struct RunResult {
    int exit_code;
    std::string out, err;
};

RunResult run(const ScratchDir& dir, std::vector<std::string> modules, const std::string& script) {
    std::ofstream(dir / "s.txt") << script;
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), modules.begin(), modules.end());
    args.insert(args.end(), {dir / "s.txt", "--bitmaps", faces(dir)});
    std::ostringstream out, err;
    int code = gaugehost::gaugehost_main(args, out, err);
    return {code, out.str(), err.str()};
}

// For every line starting with `prefix`, the number of the frame printed before it.
std::vector<int> frames_before(const std::string& output, const std::string& prefix) {
    std::vector<int> frames;
    int frame = 0;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("frame ", 0) == 0) frame = std::stoi(line.substr(6));
        if (line.rfind(prefix, 0) == 0) frames.push_back(frame);
    }
    return frames;
}

TEST(PressRun, AHeldKnobRepeatsAfterTheSeventhFrameThenEveryThirdUntilReleased) {
    ScratchDir dir;
    // COM1 knob (20, 20) repeats; ON (370, 340) does not.
    RunResult r = run(dir, {kBrevanolisSo},
                "set 773 1\nframe\npress 20 20\nframe 16\nrelease\nframe 6\n"
                "press 370 340\nframe 20\nrelease\nrelease\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Pressed after frame 1: the 8th frame after the press is the first to show a repeat.
    EXPECT_EQ(frames_before(r.out, "hold 20,20: area 10"), (std::vector<int>{8, 11, 14, 17})) << r.out;
    EXPECT_EQ(frames_before(r.out, "press "), (std::vector<int>{1, 23}));
    EXPECT_EQ(frames_before(r.out, "hold 370,340"), std::vector<int>{}) << "ON does not repeat";
    EXPECT_EQ(frames_before(r.out, "release"), (std::vector<int>{17, 43, 43}));
    EXPECT_NE(r.out.find("press 20,20: area 10\nkey event 65637 (0x10065) value 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, (dir / "s.txt") + ":10: warning: release: no button is pressed\n");
}

TEST(PressRun, SeveralModulesAreGaugeLinesInTheirOwnPixels) {
    ScratchDir dir;
    RunResult r = run(dir, {kBrevanolisSo, kTesmoraSo},
                "set 773 1\nframe\npress gauge00 20 20\nclick gauge01 380 157\ndraw gauge01\nframe 8\n"
                "release gauge00\nframe 4\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* expected :
         {"press gauge00:20,20: area 10 at 20,20\ngauge00 key event 65637", "click gauge01:380,157: area 9 at 380,157\n",
          "  gauge00 #1  string (110,63)", "  gauge01 #", "release gauge00\n",
          "\ndraw gauge01 (tick 0)\n  gauge01 #"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    EXPECT_EQ(frames_before(r.out, "hold gauge00:20,20: area 10 at 20,20"), std::vector<int>{8}) << r.out;

    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"click 1 1\n", ":1: click 1,1: a pointer step among several gauges names its gauge line "
                        "(click gauge01 X Y)\n"},
        {"release\n", ":1: release: a pointer step among several gauges names its gauge line (release gauge01)\n"},
        {"release gauge02\n", ":1: release gauge02: no gauge line 'gauge02' in [Window00] (gauge00, gauge01)\n"},
        {"draw\n", ":1: draw: a draw step among several gauges names its gauge line (draw gauge01)\n"},
        {"frame\ndraw gauge02\n", ":2: draw gauge02: no gauge line 'gauge02' in [Window00] (gauge00, gauge01)\n"},
    };
    for (const Case& c : cases) {
        RunResult bad = run(dir, {kBrevanolisSo, kTesmoraSo}, c.script);
        EXPECT_EQ(bad.exit_code, 2) << c.script;
        EXPECT_EQ(bad.err, "gaugehost: " + (dir / "s.txt") + c.message);
        EXPECT_EQ(bad.out, "") << "refused before the first step";
    }
}

// The element lines printed after the first line that starts with `head`, up to the next
// line that is not an element line.
std::string block_after(const std::string& output, const std::string& head) {
    std::size_t at = output.find("\n" + head);
    if (at == std::string::npos) return {};
    std::istringstream in(output.substr(output.find('\n', at + 1) + 1));
    std::string block;
    for (std::string line; std::getline(in, line) && line.rfind("  ", 0) == 0;) block += line + "\n";
    return block;
}

class DrawRun : public ::testing::TestWithParam<testing_support::Backend> {};

// A draw shows the gauge as a click left it, before the next frame; it is no frame: frames
// keep their numbers and a held knob's repeats their schedule.
TEST_P(DrawRun, AClickShowsAtTheDrawAfterItAndFramesAndRepeatsIgnoreDraws) {
    ScratchDir dir;
    std::ofstream(dir / "s.txt") << "set 773 1\nframe\nclick 370 340\ndraw\npress 20 20\ndraw\nframe 8\nrelease\n";
    std::vector<std::string> args = {"run", testing_support::module_path(GetParam(), "Brevanolis"), dir / "s.txt"};
    if (GetParam() == testing_support::Backend::native) args.insert(args.end(), {"--bitmaps", faces(dir)});
    std::ostringstream out, err;
    ASSERT_EQ(gaugehost::gaugehost_main(args, out, err), 0) << err.str();
    std::string o = "\n" + out.str();
    const std::string dark = "  #30 icon (92,34) image 0 of 2\n", lit = "  #30 icon (92,34) image 1 of 2\n";
    EXPECT_NE(block_after(o, "frame 1 (tick 0)").find(dark), std::string::npos) << o;
    EXPECT_NE(block_after(o, "draw (tick 0)").find(lit), std::string::npos) << "the ON click, drawn at once\n" << o;
    EXPECT_EQ(block_after(o, "draw (tick 0)"), block_after(o, "frame 2 (tick 0)"));
    EXPECT_NE(o.find("press 20,20: area 10\nkey event 65637 (0x10065) value 0\ndraw (tick 0)\n"), std::string::npos)
        << o;
    EXPECT_EQ(frames_before(out.str(), "frame "), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(frames_before(out.str(), "hold 20,20: area 10"), std::vector<int>{8}) << "as without the draws";
    EXPECT_EQ(err.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, DrawRun, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace tool_tests
