// A flight past Orvald (ORV, a VOR-DME of the demo world on NAV2's 114.10) through `gaugehost
// run --world demo --route`, on both backends, read off what the radio stack shows: the DME
// counting down to the passage and up after, the bearing swinging from 270 to 090, the CDI
// centred on the OBS course and off it on another, and everything gone beyond ORV's 40 NM.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using testing_support::Backend;

// What each frame showed: element number -> its line.
using Frames = std::vector<std::map<std::string, std::string>>;

Frames frames_of(const std::string& out) {
    Frames frames;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("frame ", 0) == 0) frames.emplace_back();
        else if (!frames.empty() && line.rfind("  #", 0) == 0) frames.back()[line.substr(2, line.find(' ', 3) - 2)] = line;
    }
    return frames;
}

std::string text_of(const std::string& line) {
    std::size_t a = line.find('"'), b = line.find('"', a + 1);
    return line.substr(a + 1, b - a - 1);
}
double slider_x(const std::string& line) { return std::stod(line.substr(line.find(" x ") + 3)); }
bool hidden(const std::string& line) { return line.size() >= 6 && line.substr(line.size() - 6) == "hidden"; }

class WorldFlight : public ::testing::TestWithParam<Backend> {
protected:
    // 24 NM east of ORV on its 090 radial, over it, on to 66 NM west; 30 frames 100 s apart.
    Frames fly(const ScratchDir& dir, int obs2) {
        std::ofstream(dir / "route.txt") << "# along ORV's 090 radial, westbound\n45.3,-40.03 3000 120\nORV\n45.3,-41.6\n";
        std::ostringstream script;
        script << "set 773 1\nset 9002 " << obs2 << "\nframe\n";
        for (int i = 0; i < 30; ++i) script << "advance 1800\n";
        std::ofstream(dir / "s.txt") << script.str();
        CommandResult r = run_gaugehost({"run", testing_support::module_path(GetParam(), "Brevanolis"), dir / "s.txt",
                                         "--world", "demo", "--route", dir / "route.txt"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return frames_of(r.out);
    }
};

// The DME2 text (#15), NAV2's bearing text (#24) and CDI2 marker (#22).
TEST_P(WorldFlight, DmeBearingAndCdiFollowTheStationPassageAndTheSignalEndsPastItsRange) {
    ScratchDir dir;
    Frames f = fly(dir, 270);
    ASSERT_EQ(f.size(), 31u);
    std::vector<int> dme;
    for (auto& frame : f) dme.push_back(std::stoi(text_of(frame.at("#15"))));
    EXPECT_EQ(dme.front(), 24);
    std::size_t passage = std::min_element(dme.begin(), dme.begin() + 20) - dme.begin();
    EXPECT_LE(dme[passage], 3) << "over the station the DME shows the height and little more";
    EXPECT_GE(passage, 5u);
    for (std::size_t i = 1; i <= passage; ++i) EXPECT_LT(dme[i], dme[i - 1]) << "counting down, frame " << i + 1;
    std::size_t lost = passage + 1;
    while (lost < f.size() && !hidden(f[lost].at("#24"))) ++lost;
    ASSERT_LT(lost, f.size()) << "the signal ends";
    for (std::size_t i = passage + 1; i < lost; ++i) EXPECT_GT(dme[i], dme[i - 1]) << "counting up, frame " << i + 1;
    EXPECT_GE(dme[lost - 1], 37) << "heard to about its 40 NM";
    for (std::size_t i = lost; i < f.size(); ++i) {
        EXPECT_EQ(dme[i], 0) << "no DME beyond range";
        EXPECT_TRUE(hidden(f[i].at("#24"))) << f[i].at("#24");
        EXPECT_TRUE(hidden(f[i].at("#22"))) << "no CDI without a signal";
    }
    for (std::size_t i = 0; i < lost; ++i) {
        if (i != passage) EXPECT_EQ(text_of(f[i].at("#24")), i < passage ? "BRG 270" : "BRG 090") << "frame " << i + 1;
        EXPECT_FALSE(hidden(f[i].at("#22")));
        EXPECT_LT(std::abs(slider_x(f[i].at("#22"))), 10) << "centred on the 270 course, frame " << i + 1;
    }
}

TEST_P(WorldFlight, AnotherObsCourseMovesTheCdiOff) {
    ScratchDir dir;
    Frames f = fly(dir, 275);
    ASSERT_EQ(f.size(), 31u);
    // 5 degrees off a VOR's 10 degrees full scale: half way, to the left inbound.
    EXPECT_LT(slider_x(f[0].at("#22")), -55);
    EXPECT_GT(slider_x(f[0].at("#22")), -75);
}

// A recorded track over ORV from east to west: the DME counts down to it and up after.
TEST_P(WorldFlight, ARecordedTrackIsFollowed) {
    ScratchDir dir;
    std::ofstream(dir / "track.csv") << "time,lat,lon,alt\n0,45.3,-40.3,3000\n600,45.3,-40.9,3000\n";
    std::ofstream(dir / "s.txt") << "set 773 1\nframe\nadvance 5400\nadvance 5400\n";
    CommandResult r = run_gaugehost({"run", testing_support::module_path(GetParam(), "Brevanolis"), dir / "s.txt",
                                     "--world", "demo", "--track", dir / "track.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Frames f = frames_of(r.out);
    ASSERT_EQ(f.size(), 3u);
    // 0.3 degrees of longitude at 45.3 N are 12.7 NM; 300 s in, overhead; at 600 s, 12.7 NM past.
    EXPECT_EQ(text_of(f[0].at("#15")), "013");
    EXPECT_EQ(text_of(f[1].at("#15")), "000") << "0.4 NM overhead at 2600 ft above the station";
    EXPECT_EQ(text_of(f[2].at("#15")), "013");
    EXPECT_EQ(text_of(f[0].at("#12")), "270") << "heading from the track";
    EXPECT_EQ(text_of(f[0].at("#11")), "152") << "25.3 NM in 10 minutes";
    EXPECT_EQ(text_of(f[2].at("#24")), "BRG 090");
}

INSTANTIATE_TEST_SUITE_P(Backends, WorldFlight, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

// The command line: what it refuses before any module runs, and in which style.
TEST(WorldRun, BadOptionsAndFilesAreOneLineWithTheirExitCode) {
    ScratchDir dir;
    std::ofstream(dir / "s.txt") << "frame\n";
    std::ofstream(dir / "route.txt") << "KSV\nNOWHERE 3000\n";
    std::ofstream(dir / "page.html") << "<html>\n";
    std::ofstream(dir / "t.csv") << "time,773\n0,1\n";
    const std::string gau = testing_support::module_path(Backend::native, "Brevanolis");
    struct Case {
        std::vector<std::string> options;
        int exit_code;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"--route", dir / "route.txt"}, 2, "--route needs --world; hint: --world demo"},
             {{"--track", dir / "t.csv"}, 2, "--track needs --world; hint: --world demo"},
             {{"--world", "demo", "--route", dir / "route.txt", "--track", dir / "t.csv"}, 2,
              "--route and --track: a flight takes one of them"},
             {{"--world", "demo", "--route", dir / "route.txt"}, 2,
              dir / "route.txt" + ":2: no navaid \"NOWHERE\" in demo; hint: an ident of the world, or LAT,LON"},
             {{"--world", "demo", "--track", dir / "t.csv"}, 2,
              dir / "t.csv" + ":1: the header is not time,lat,lon[,alt]; hint: a flight track's first line names its columns"},
             {{"--world", dir / "page.html"}, 1, dir / "page.html" + ":1: not a nav.dat file: the first line is not I or A"},
             {{"--world", dir / "none.dat"}, 1, dir / "none.dat"}}) {
        std::vector<std::string> args = {"run", gau, dir / "s.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CommandResult r = run_gaugehost(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << "nothing ran";
    }
}

}  // namespace
}  // namespace tool_tests
