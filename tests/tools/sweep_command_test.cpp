// `gaugehost sweep` on both backends: the self-test script at every spacing, with random drops
// and a stall after each frame leaves our gauges as the script does; the TESMORA build without
// the mend of its threshold ladder (tests/fixtures/gauges/tesmora_ladder) is caught at 5x and
// after a 40-tick stall, with the step and the element named.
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
using testing_support::Backend;

const std::string kSelftest = std::string(SCRIPT_FIXTURE_DIR) + "/selftest.txt";

struct Result {
    int exit_code;
    std::string out, err;
};

class Sweep : public ::testing::TestWithParam<Backend> {
protected:
    // A native build has no bitmaps; each gauge's face gives it its size: Brevanolis 418x366,
    // TESMORA 418x180.
    Sweep() {
        fs::create_directories(dir_.path() / "art");
        write_file(dir_.path() / "art" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {8, 8, 8}), 8)));
        write_file(dir_.path() / "art" / "1600.bmp", make_bmp_file(make_dib(solid(418, 180, {9, 9, 9}), 8)));
    }
    std::string module(const std::string& name) const { return testing_support::module_path(GetParam(), name); }
    Result sweep(const std::string& script, std::vector<std::string> modules, std::vector<std::string> options) {
        std::vector<std::string> args = {"sweep", script};
        args.insert(args.end(), modules.begin(), modules.end());
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--bitmaps", dir_ / "art"});
        std::ostringstream out, err;
        int code = gaugehost::gaugehost_main(args, out, err);
        return {code, out.str(), err.str()};
    }
    std::string with_script(const std::string& text) {
        std::ofstream(dir_ / "s.txt") << text;
        return dir_ / "s.txt";
    }
    ScratchDir dir_;
};

// Lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

TEST_P(Sweep, OurGaugesEndAsTheScriptDoesAtEveryRateAndAfterEveryStall) {
    Result r = sweep(kSelftest, {module("Brevanolis"), module("TESMORA")},
                     {"--spacing", "1,2,4,5,8,16", "--seed", "9", "--drop", "0.5", "--stalls", "1000"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // 5 spacings, the drops and a stall after each of the 63 frames.
    EXPECT_NE(r.out.find(": 69 steps, 63 frames, 69 variants against the script as written; random drops seeded 9 "
                         "(--seed 9)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(lines_starting(r.out, "40-tick stall after frame ").size(), 63u) << r.out;
    EXPECT_EQ(r.out.find("differs after"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n0 of 69 variants differ from the script as written\n"), std::string::npos) << r.out;
}

TEST_P(Sweep, TheUnmendedLadderIsCaughtAtFiveTimesAndAfterAStall) {
    Result r = sweep(kSelftest, {module("Brevanolis"), module("TesmoraLadder")},
                     {"--spacing", "1,2,4,5,8,16", "--seed", "9", "--drop", "0.5", "--stalls", "1000"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    const std::string screen = "gauge01 #6 icon (125,31): image 5 of 7, 1\xC3\x97 has image 6 of 7\n";
    for (const std::string& line : {
             std::string("2\xC3\x97 spacing: same final state\n"),
             std::string("4\xC3\x97 spacing: same final state\n"),
             // Frames 35 and 40 ticks after switch-on: none lands 36 to 39 ticks after it.
             "5\xC3\x97 spacing: differs after step 46 (" + kSelftest + ":48): " + screen,
             "16\xC3\x97 spacing: differs after step 54 (" + kSelftest + ":56): " + screen,
             "frames dropped at random (50%, seed 9): differs after step 46 (" + kSelftest + ":48): " + screen,
             // A stall after frame 36 (35 ticks after switch-on) or before skips the opening; after
             // frame 37, 36 ticks after it, the screen is open already.
             "40-tick stall after frame 1: differs after step 46 (" + kSelftest +
                 ":48): gauge01 #6 icon (125,31): image 0 of 7, 1\xC3\x97 has image 6 of 7\n",
             "40-tick stall after frame 36: differs after step 69 (" + kSelftest + ":71): " + screen,
             std::string("40-tick stall after frame 37: same final state\n"),
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(lines_starting(r.out, "40-tick stall after frame ").size(), 63u);
    EXPECT_EQ(r.out.find("gauge00"), std::string::npos) << "the radio stack is the same at every rate\n" << r.out;
}

// --report: each variant a case, failed with its difference.
TEST_P(Sweep, TheReportHasAFailedCaseForEachVariantThatDiffers) {
    Result r = sweep(kSelftest, {module("Brevanolis"), module("TesmoraLadder")},
                     {"--spacing", "1,4,5", "--drop", "0", "--stall", "0", "--report", "json", dir_ / "r.json",
                      "--report", "junit", dir_ / "r.xml"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    std::ifstream json_file(dir_ / "r.json"), xml_file(dir_ / "r.xml");
    std::stringstream json, xml;
    json << json_file.rdbuf();
    xml << xml_file.rdbuf();
    EXPECT_NE(json.str().find("{\"tests\": 2, \"failures\": 1, "), std::string::npos) << json.str();
    EXPECT_NE(json.str().find("{\"name\": \"4\xC3\x97 spacing\", \"classname\": \"sweep " + kSelftest),
              std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find("\"status\": \"failed\", \"message\": \"differs after step 46 (" + kSelftest +
                              ":48): gauge01 #6 icon (125,31): image 5 of 7, 1\xC3\x97 has image 6 of 7\""),
              std::string::npos)
        << json.str();
    EXPECT_NE(xml.str().find("<testcase name=\"5\xC3\x97 spacing\""), std::string::npos) << xml.str();
}

// A random drop is the same from the same seed, and the line names that seed.
TEST_P(Sweep, TheSeedRepeatsTheDrops) {
    std::vector<std::string> options = {"--spacing", "1", "--stall", "0", "--drop", "0.5", "--seed"};
    std::string caught, passed;
    for (const char* seed : {"9", "8", "9"}) {
        std::vector<std::string> o = options;
        o.push_back(seed);
        Result r = sweep(kSelftest, {module("Brevanolis"), module("TesmoraLadder")}, o);
        std::vector<std::string> drop = lines_starting(r.out, "frames dropped at random");
        ASSERT_EQ(drop.size(), 1u) << r.out;
        EXPECT_EQ(r.exit_code, std::string(seed) == "9" ? 1 : 0) << r.out;
        std::string& kept = std::string(seed) == "9" ? caught : passed;
        if (!kept.empty()) EXPECT_EQ(drop[0], kept);
        kept = drop[0];
    }
    EXPECT_EQ(passed, "frames dropped at random (50%, seed 8): same final state");
}

// Key events are part of the state: a held knob repeats as often at every rate, since frames
// under a held button are all drawn.
TEST_P(Sweep, AHeldKnobSendsTheSameKeyEventsAtEveryRate) {
    std::string script = with_script(
        "set 773 1\ntick 100\nframe\npress gauge00 20 20\nadvance 1\nadvance 1\n"
        "advance 1\nadvance 1\nadvance 1\nadvance 1\nadvance 1\nadvance 1\nadvance 1\n"
        "release gauge00\nadvance 1\nadvance 1\nadvance 1\nclick gauge00 20 20\nadvance 1\n"
        "advance 1\nadvance 1\n");
    Result r = sweep(script, {module("Brevanolis"), module("TESMORA")}, {"--spacing", "1,3,16", "--drop", "0"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("3\xC3\x97 spacing: same final state\n16\xC3\x97 spacing: same final state\n"),
              std::string::npos)
        << r.out;
}

TEST_P(Sweep, BadInputIsOneLineAndExitTwo) {
    struct Case {
        std::string script;
        std::vector<std::string> options;
        std::string message;  // after "gaugehost: "
    };
    std::string good = with_script("set 773 1\nframe\n");
    std::ofstream(dir_ / "bad.txt") << "frame\nclick gauge00 x 1\n";
    const Case cases[] = {
        {good, {"--spacing", "1,0"}, "--spacing: '0' is not a whole number from 1 to 64; hint: --spacing 1,2,4,5,8,16"},
        {good,
         {"--spacing", "2,65"},
         "--spacing: '65' is not a whole number from 1 to 64; hint: --spacing 1,2,4,5,8,16"},
        {good, {"--spacing", "4x"}, "--spacing: '4x' is not a whole number from 1 to 64; hint: --spacing 1,2,4,5,8,16"},
        {good, {"--spacing", ""}, "--spacing: no spacing given; hint: --spacing 1,2,4,5,8,16"},
        {dir_ / "bad.txt", {}, dir_ / "bad.txt" + ":2: x: 'x' is not a pixel coordinate"},
    };
    for (const Case& c : cases) {
        Result r = sweep(c.script, {module("TESMORA")}, c.options);
        EXPECT_EQ(r.exit_code, 2) << c.message << "\n" << r.err;
        EXPECT_EQ(r.err, "gaugehost: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    // A step that does not fit the gauges is refused before any runs.
    Result named = sweep(with_script("frame\nclick gauge01 1 1\n"), {module("TESMORA")}, {});
    EXPECT_EQ(named.exit_code, 2);
    EXPECT_NE(named.err.find("s.txt:2: click gauge01:1,1: names a gauge line"), std::string::npos) << named.err;
}

INSTANTIATE_TEST_SUITE_P(Backends, Sweep, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace tool_tests
