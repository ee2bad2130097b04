// `run --audit` and `--audit-json FILE` through the command line, on both backends: the table
// names each caller of a clicked frame, the flooding fixture is flagged, the JSON parses and
// says the same, and bad options or an unwritable file are one line with their exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/app/commands.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using testing_support::Backend;

struct Ran {
    int code;
    std::string out, err;
};

// Calls gaugehost_main in this process, so the exit code and both streams come back without a
// shell. The subcommand goes in front, which lets callers start with the module path.
Ran run(std::vector<std::string> args) {
    args.insert(args.begin(), "run");
    std::ostringstream out, err;
    int code = gaugehost::gaugehost_main(args, out, err);
    return {code, out.str(), err.str()};
}

// Each call overwrites the same s.txt, so a later script in one directory replaces the earlier
// one. The temporary stream closes at the end of its statement, and the text is on disk before a
// run opens it.
std::string script(const ScratchDir& dir, const std::string& text) {
    std::ofstream(dir / "s.txt") << text;
    return dir / "s.txt";
}

nlohmann::json read_json(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

class AuditRun : public ::testing::TestWithParam<Backend> {};

TEST_P(AuditRun, TheTableNamesTheCallersOfAClickedFrameAndTheJsonSaysTheSame) {
    ScratchDir dir;
    std::string module = testing_support::module_path(GetParam(), "Minidial");
    // Five frames in all: `frame 2` runs 1 and 2, the click falls between frames, and `frame 3`
    // runs 3 to 5.
    Ran r = run({module, script(dir, "set 773 1\nframe 2\nclick 10 10\nframe 3\n"), "--audit", "--audit-json",
                 dir / "audit.json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // What the click caused is listed under the next frame to run, frame 3, ahead of the two
    // callers that repeat from frame 2.
    const std::string clicked =
        "frame 3 (tick 0), clicked\n"
        "  area 1 \"Dial, one step round\"      key event 66462 adf_tenths_inc value 0; sound \"sound\\\\click2.wav\" flags 0x20001\n"
        "  (2 callers as in the frame before)\n";
    // Repeated frames are folded into one line. Frames 4-5 count as equal to frame 3 although the
    // click belongs to that one alone.
    EXPECT_NE(r.out.find("frame 1 (tick 0)\n  service 6 (pre-update)             looks up 773 supply\n"
                         "  #1 string (40,6)                   fills 773 supply\nframe 2: as the frame before\n" +
                         clicked + "frames 4-5: each as the frame before\n"),
              std::string::npos)
        << r.out;
    // One look-up and one fill in each of five frames make 5 and 5; the key event and the sound
    // come from the single click.
    EXPECT_NE(r.out.find("audit: 5 frames (1 with a click), 5 look-ups by the modules, 5 source fills by the host, "
                         "1 key event, 1 sound\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nflags: none\n"), std::string::npos) << r.out;

    nlohmann::json j = read_json(dir / "audit.json");
    // An ASSERT, because the lines below index into the entries. Frames that repeat share an entry
    // whose `through` is the last of them.
    ASSERT_EQ(j["frames"].size(), 3u) << "frames 1-2, frame 3, frames 4-5";
    EXPECT_EQ(j["frames"][0]["frame"], 1);
    EXPECT_EQ(j["frames"][0]["through"], 2);
    const nlohmann::json& f3 = j["frames"][1];
    EXPECT_EQ(f3["frame"], 3);
    EXPECT_EQ(f3["clicked"], true);
    EXPECT_EQ(f3["acts"][0]["caller"], nlohmann::json({{"kind", "area"}, {"index", 1},
                                                      {"name", "area 1 \"Dial, one step round\""}}));
    EXPECT_EQ(f3["acts"][0]["key_events"][0]["id"], 66462);
    EXPECT_EQ(f3["acts"][0]["sounds"][0]["flags"], 0x20001);
    // The table shortens these two callers to a note, while the JSON entry of frame 3 still lists
    // them after the area.
    EXPECT_EQ(f3["acts"][1]["caller"]["name"], "service 6 (pre-update)");
    EXPECT_EQ(f3["acts"][2]["fills"][0]["name"], "supply");
    EXPECT_EQ(j["summary"]["frames"], 5);
    EXPECT_EQ(j["summary"]["key_events"], 1);
    EXPECT_TRUE(j["summary"]["flags"].empty());
}

TEST_P(AuditRun, AGaugeSendingAKeyEventEveryFrameIsFlaggedFlood) {
    ScratchDir dir;
    std::string module = testing_support::module_path(GetParam(), "Keyflood");
    // --audit-json alone leaves the run's own output as it is.
    Ran plain = run({module, script(dir, "frame 4\n")});
    Ran r = run({module, script(dir, "frame 4\n"), "--audit-json", dir / "audit.json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    nlohmann::json j = read_json(dir / "audit.json");
    // Other flags may stand in the summary too, so the loop picks out the floods. The same event
    // in four frames must give one entry with count 4, not four entries.
    int floods = 0;
    for (const auto& f : j["summary"]["flags"]) {
        if (f["flag"] != "flood") continue;
        ++floods;
        EXPECT_EQ(f["what"], "key event 66462 adf_tenths_inc sent by service 6 (pre-update) in a frame with no click");
        EXPECT_EQ(f["count"], 4);
        EXPECT_EQ(f["first_frame"], 1);
    }
    EXPECT_EQ(floods, 1);
    // The index pins the order as well: flood is the fourth flag of the first frame.
    EXPECT_EQ(j["frames"][0]["flags"][3]["flag"], "flood") << j["frames"][0].dump();
    Ran table = run({module, script(dir, "frame 4\n"), "--audit"});
    EXPECT_NE(table.out.find("  flood: key event 66462 adf_tenths_inc sent by service 6 (pre-update) in a frame with "
                             "no click (4 frames, the first frame 1)\n"),
              std::string::npos)
        << table.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, AuditRun, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

TEST(AuditRunRefused, ABadOptionIsExit2AndAnUnwritableFileExit1) {
    ScratchDir dir;
    std::string module = testing_support::module_path(Backend::native, "Minidial");
    std::string s = script(dir, "frame\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    // The first three are refused as options, exit 2; the last has valid options but a folder that
    // does not exist, exit 1. The script doubles as the --expect file, since the pairing itself is
    // what gets refused.
    const Case cases[] = {
        {{module, s, "--audit", "--changes"}, 2, "--audit prints the audit instead of the element lines, so it goes "
                                                 "without --changes; hint: --audit-json FILE goes with either"},
        {{module, s, "--audit", "--expect", s}, 2, "so it goes without --expect"},
        {{module, s, "--audit-json"}, 2, "--audit-json"},
        {{module, s, "--audit-json", dir / "no/such/folder/a.json"}, 1, "cannot write the audit JSON"},
    };
    for (const Case& c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // One newline means one line of error. With stdout empty in the last case too, an
        // unwritable path must be found before output of the run appears.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tool_tests
