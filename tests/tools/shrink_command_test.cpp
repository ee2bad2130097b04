// `gaugehost shrink` on both backends: a 2,000-step script that fails its saved output (the
// ladder fixture against TESMORA's run) and one that faults (the dial that fails on its fourth
// text) each come down to a few steps that fail the same way, and only that way.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/app/commands.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using testing_support::Backend;

struct Result {
    int exit_code;
    std::string out, err;
};

Result gaugehost(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = gaugehost::gaugehost_main(args, out, err);
    return {code, out.str(), err.str()};
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The steps of a script: its lines that are neither empty nor comments.
std::vector<std::string> steps_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

// 2,000 steps: ADF and code buttons clicked among frames a tick apart, the unit switched on
// at step 1,001, a 40-tick stall 20 ticks into its self-test, then more of the same.
std::string long_selftest() {
    const char* noise[] = {"click 13 80", "click 36 80", "click 58 80", "click 80 115"};
    std::vector<std::string> lines = {"set 773 1", "tick 100", "frame"};
    for (int i = 0; lines.size() < 1000; ++i) lines.push_back(i % 3 == 2 ? noise[i % 4] : "advance 1");
    lines.push_back("click 380 157");
    for (int i = 0; i < 30; ++i) lines.push_back(i % 3 == 2 ? noise[i % 4] : "advance 1");
    lines.push_back("advance 40");
    for (int i = 0; lines.size() < 2000; ++i) lines.push_back(i % 3 == 2 ? noise[i % 4] : "advance 1");
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

class Shrink : public ::testing::TestWithParam<Backend> {
protected:
    std::string module(const std::string& name) const { return testing_support::module_path(GetParam(), name); }
    std::string fault_module() const {
        return GetParam() == Backend::native ? std::string(NATIVE_FAULT_DIR) + "/MinidialFailsLate.so"
                                             : std::string(FAULT_GAU_DIR) + "/MinidialFailsLate.gau";
    }
    ScratchDir dir_;
};

TEST_P(Shrink, AScriptThatFailsItsSavedOutputComesDownToAFewStepsThatStillDo) {
    std::ofstream(dir_ / "long.txt") << long_selftest();
    ASSERT_EQ(steps_of(read(dir_ / "long.txt")).size(), 2000u);
    Result saved = gaugehost({"run", module("TESMORA"), dir_ / "long.txt"});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    std::ofstream(dir_ / "long.expected") << saved.out;
    // 21 ticks after switch-on the ladder stands on image 4 and nothing later moves it.
    const std::string difference = "#6 icon (125,31): expected 'image 6 of 7', got 'image 4 of 7'";
    Result whole = gaugehost({"run", module("TesmoraLadder"), dir_ / "long.txt", "--expect", dir_ / "long.expected"});
    ASSERT_EQ(whole.exit_code, 1);
    EXPECT_NE(whole.err.find(difference), std::string::npos) << whole.err;

    Result r = gaugehost({"shrink", dir_ / "long.txt", module("TesmoraLadder"), "--until", "expect", "--expect",
                          dir_ / "long.expected", "-o", dir_ / "short.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string shrunk = read(dir_ / "short.txt");
    std::vector<std::string> steps = steps_of(shrunk);
    EXPECT_LE(steps.size(), 10u) << shrunk;
    EXPECT_NE(r.out.find("shrunk " + (dir_ / "long.txt") + " from 2000 to " + std::to_string(steps.size()) + " steps"),
              std::string::npos)
        << r.out;
    EXPECT_NE(shrunk.find("with the same first difference from " + (dir_ / "long.expected") +
                          ", at tick 825: " + difference + "\n"),
              std::string::npos)
        << shrunk;
    // The short script tells the two builds apart at that tick.
    Result good = gaugehost({"run", module("TESMORA"), dir_ / "short.txt"});
    Result bad = gaugehost({"run", module("TesmoraLadder"), dir_ / "short.txt"});
    ASSERT_EQ(good.exit_code, 0) << good.err;
    ASSERT_EQ(bad.exit_code, 0) << bad.err;
    std::string last_good = good.out.substr(good.out.rfind("(tick "));
    std::string last_bad = bad.out.substr(bad.out.rfind("(tick "));
    EXPECT_EQ(last_good.substr(0, 11), "(tick 825)\n");
    EXPECT_NE(last_good.find("#6  icon (125,31) image 6 of 7"), std::string::npos) << good.out;
    EXPECT_NE(last_bad.find("#6  icon (125,31) image 4 of 7"), std::string::npos) << bad.out;
}

TEST_P(Shrink, AScriptThatFaultsComesDownToTheFramesThatFault) {
    std::string text = "set 773 1\n";
    for (int i = 0; i < 1995; ++i)
        text += i % 3 == 0 ? "click 18 20\n" : i % 3 == 1 ? "set 5 " + std::to_string(i) + "\n" : "bcd 23 1850\n";
    text += "frame\nframe\nframe\nframe\n";
    std::ofstream(dir_ / "long.txt") << text;
    ASSERT_EQ(steps_of(text).size(), 2000u);
    Result whole = gaugehost({"run", fault_module(), dir_ / "long.txt"});
    ASSERT_EQ(whole.exit_code, 1);
    std::string fault = whole.err.substr(whole.err.find("frame 1: ") + 9);  // the module's words, after the step

    Result r = gaugehost({"shrink", dir_ / "long.txt", fault_module(), "--until", "fault", "-o", dir_ / "short.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string shrunk = read(dir_ / "short.txt");
    // Three texts draw well, the fourth fails: four frames, nothing else.
    EXPECT_EQ(steps_of(shrunk), std::vector<std::string>{"frame 4"}) << shrunk;
    EXPECT_NE(shrunk.find("with the same fault: " + fault), std::string::npos) << shrunk;
    Result again = gaugehost({"run", fault_module(), dir_ / "short.txt"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err.substr(again.err.find("frame 4: ") + 9), fault);
}

// The script's own expect step: the screen is open after the stall, which the ladder misses.
TEST_P(Shrink, AScriptWhoseExpectStepFailsComesDownToAFewStepsThatStillFailIt) {
    std::string text = long_selftest();
    std::size_t stall = text.find("advance 40\n") + 11;
    text.insert(stall, "expect TesmoraLadder 6 6\n");
    std::ofstream(dir_ / "long.txt") << text;
    Result whole = gaugehost({"run", module("TesmoraLadder"), dir_ / "long.txt"});
    ASSERT_EQ(whole.exit_code, 1) << whole.out;
    Result r = gaugehost(
        {"shrink", dir_ / "long.txt", module("TesmoraLadder"), "--until", "assert", "-o", dir_ / "short.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string shrunk = read(dir_ / "short.txt");
    std::vector<std::string> steps = steps_of(shrunk);
    EXPECT_LE(steps.size(), 10u) << shrunk;
    EXPECT_EQ(steps.back(), "expect TesmoraLadder 6 6") << shrunk;
    EXPECT_NE(shrunk.find("with the same first failing expect step: "), std::string::npos) << shrunk;
    Result again = gaugehost({"run", module("TesmoraLadder"), dir_ / "short.txt"});
    EXPECT_EQ(again.exit_code, 1) << again.out;
    // The message the whole script's run gave for its expect step is the short one's too.
    std::string why = again.err.substr(0, again.err.find('\n'));
    why = why.substr(why.find(": ") + 2);  // after the script's name and line
    EXPECT_EQ(why, "#6 icon (125,31): expected image 6, got image 4");
    EXPECT_NE(whole.err.find(why), std::string::npos) << why << "\n" << whole.err;
}

TEST_P(Shrink, BadInputIsOneLineAndExitTwo) {
    std::ofstream(dir_ / "s.txt") << "set 773 1\nframe\n";
    std::ofstream(dir_ / "s.expected") << "frame 1 (tick 0)\n";
    const std::string s = dir_ / "s.txt", o = dir_ / "o.txt";
    struct Case {
        std::vector<std::string> args;
        std::string message;  // after "gaugehost: "
    };
    const Case cases[] = {
        {{"shrink", s, module("TESMORA"), "--until", "crash", "-o", o},
         "--until: 'crash' is none of expect, fault, assert; hint: --until fault"},
        {{"shrink", s, module("TESMORA"), "--until", "expect", "-o", o},
         "--until expect needs the saved output; hint: --expect SAVED"},
        {{"shrink", s, module("TESMORA"), "--until", "fault", "--expect", dir_ / "s.expected", "-o", o},
         "--expect goes with --until expect; hint: --until expect --expect SAVED"},
        {{"shrink", s, module("TESMORA"), "--until", "fault", "-o", o},
         s + ": runs without a fault, so there is nothing to shrink"},
        {{"shrink", s, module("TESMORA"), "--until", "assert", "-o", o},
         s + ": fails none of its expect steps, so there is nothing to shrink"},
        {{"shrink", s, module("TESMORA"), "--until", "assert", "--expect", dir_ / "s.expected", "-o", o},
         "--expect goes with --until expect; hint: --until expect --expect SAVED"},
    };
    for (const Case& c : cases) {
        Result r = gaugehost(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message << "\n" << r.err;
        EXPECT_EQ(r.err, "gaugehost: " + c.message + "\n");
    }
    // A run that matches its saved output has nothing to shrink either.
    Result run = gaugehost({"run", module("TESMORA"), s});
    std::ofstream(dir_ / "s.expected") << run.out;
    Result matches =
        gaugehost({"shrink", s, module("TESMORA"), "--until", "expect", "--expect", dir_ / "s.expected", "-o", o});
    EXPECT_EQ(matches.exit_code, 2);
    EXPECT_EQ(matches.err,
              "gaugehost: " + s + ": matches " + (dir_ / "s.expected") + ", so there is nothing to shrink\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, Shrink, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace tool_tests
