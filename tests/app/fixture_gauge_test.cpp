// The fixture gauge (tests/fixtures/gauges/minidial), built from the tests' list by the same
// functions as the shipped gauges, through info, render and run on both backends: its names
// file beside the module names its dial, and the host knows nothing else of it.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using testing_support::Backend;

// The dial's middle; a whole turn is eight steps.
const std::vector<std::string> kStep = {"--click", "18,20"};

// Each test below runs once per backend; GetParam() picks the module file and decides whether the
// command line needs a bitmap directory.
class FixtureGauge : public ::testing::TestWithParam<Backend> {
protected:
    std::string module() const { return testing_support::module_path(GetParam(), "Minidial"); }
    // A native build carries no bitmaps: the generator's drawing of the same artwork.
    std::vector<std::string> bitmaps() const {
        if (GetParam() != Backend::native) return {};
        return {"--bitmaps", std::string(ART_FIXTURE_DIR) + "/minidial"};
    }
    // The out arguments are either -o with a file to write or --expect with a picture to compare
    // against, so both kinds of run share every other setting. Each step appends one click on the
    // dial: 8 steps add 16 arguments, 0 steps add none.
    std::vector<std::string> render(const std::vector<std::string>& out, int steps) const {
        std::vector<std::string> args = {"render", module()};
        args.insert(args.end(), out.begin(), out.end());
        for (const std::string& b : bitmaps()) args.push_back(b);
        args.insert(args.end(), {"--set", "773=1", "--frames", "1"});
        for (int i = 0; i < steps; ++i) args.insert(args.end(), kStep.begin(), kStep.end());
        return args;
    }
};

TEST_P(FixtureGauge, InfoNamesTheDialFromTheFileBesideTheModule) {
    CommandResult r = run_gaugehost({"info", module()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("mouse list (3 records)"), std::string::npos) << r.out;
    // The click point 18,20 used by the other tests is the centre of this box: 6 + 24/2 and 8 +
    // 24/2. The newline after the quoted name makes the name end the line.
    EXPECT_NE(r.out.find("#1 child box (6,8 24x24) cursor 5 (hand) flags 0x20000000 help 0 event 0 handler "
                         "\"Dial, one step round\"\n"),
              std::string::npos)
        << r.out;
    // The newline right after "event 0" proves that no handler text follows.
    EXPECT_NE(r.out.find("#0 parent box (0,0 0x0) cursor -1 (none) flags 0x0 help 0 event 0\n"), std::string::npos)
        << "a \"-\" line leaves the record unnamed\n"
        << r.out;
}

TEST_P(FixtureGauge, RenderShowsEachStepAndAWholeTurnComesBack) {
    ScratchDir dir;
    CommandResult start = run_gaugehost(render({"-o", dir / "start.png"}, 0));
    ASSERT_EQ(start.exit_code, 0) << start.err;
    Image picture = read_png(dir / "start.png");
    EXPECT_EQ(picture.width, 72);
    EXPECT_EQ(picture.height, 40);
    // With --expect, exit code 1 means the pictures differ and 0 that they match. Both comparisons
    // use the picture taken at step 0, so the eighth step must bring back the lamp and the text
    // alike.
    CommandResult one = run_gaugehost(render({"--expect", dir / "start.png"}, 1));
    EXPECT_EQ(one.exit_code, 1) << "one step lights the lamp and changes the text: " << one.out << one.err;
    CommandResult turn = run_gaugehost(render({"--expect", dir / "start.png"}, 8));
    EXPECT_EQ(turn.exit_code, 0) << turn.out << turn.err;
}

TEST_P(FixtureGauge, RunPrintsTheKeyEventTheSoundAndTheNewText) {
    ScratchDir dir;
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the tool reads it.
    std::ofstream(dir / "steps.txt") << "set 773 1\nframe\nclick 18 20\nframe\nclick 18 20\nframe\n";
    std::vector<std::string> args = {"run", module(), dir / "steps.txt", "--changes"};
    for (const std::string& b : bitmaps()) args.push_back(b);
    CommandResult r = run_gaugehost(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("click 18,20: area 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("key event 66462 (0x1039E) value 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sound \"sound\\\\click2.wav\" flags 0x20001\n"), std::string::npos) << r.out;
    // The quotes belong to the pattern: they match the whole text "1", not a digit in a record
    // number or a coordinate.
    EXPECT_NE(r.out.find("\"1\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"2\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("icon (48,26) image 1 of 2"), std::string::npos) << r.out;
}

// BackendName supplies the suffix of each test's name; GoogleTest needs these suffixes to be
// unique.
INSTANTIATE_TEST_SUITE_P(Backends, FixtureGauge, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace tool_tests
