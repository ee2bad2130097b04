// info --check on several modules at once, with --only and --skip by the names info prints,
// and its report: one suite a module, a check left out skipped. A .so has no PE image to check.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/app/commands.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using testing_support::Backend;

// What one run left behind. The two streams are kept apart, so a test can compare each as a whole
// and notice text that went to the wrong one.
struct Ran {
    int exit_code;
    std::string out, err;
};

// Calls the program's entry function inside the test process, with string streams in place of
// stdout and stderr. The arguments start at the subcommand; there is no program name in front.
Ran gaugehost(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = gaugehost::gaugehost_main(args, out, err);
    return {code, out.str(), err.str()};
}

// The expected output below repeats these strings unchanged, because a passing module is reported
// by the path given on the command line.
const std::string kBrevanolis = testing_support::module_path(Backend::emulated, "Brevanolis");
const std::string kTesmora = testing_support::module_path(Backend::emulated, "TESMORA");

TEST(InfoCheck, SeveralModulesAreCheckedInTurnAndOneThatFailsMakesItExitOne) {
    ScratchDir dir;
    // 15 bytes, the 0xf in the expected error: "MZ" is there, but the field at 0x3c is past the
    // end. The temporary stream closes at the end of the statement, so the file is complete before
    // the run.
    std::ofstream(dir / "bad.gau") << "MZ not a module";
    // The bad file stands between two good ones, so the line for the third shows that a failure
    // does not stop the checking.
    Ran r = gaugehost({"info", "--check", kBrevanolis, dir / "bad.gau", kTesmora, "--report", "junit", dir / "r.xml"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kBrevanolis + ": passes all 8 checks\n" + kTesmora + ": passes all 8 checks\n");
    EXPECT_EQ(r.err,
              "bad.gau: truncated or malformed file: DOS header e_lfanew at offset 0x3c (0x4 bytes) lies past "
              "the end of the file (0xf bytes)\n");
    std::ifstream in(dir / "r.xml");
    std::stringstream xml;
    xml << in.rdbuf();
    // 17 is 8 + 1 + 8: a file that cannot be read counts as one failed test, not eight.
    EXPECT_NE(xml.str().find("<testsuites name=\"gaugehost\" tests=\"17\" failures=\"1\""), std::string::npos)
        << xml.str();
    EXPECT_NE(xml.str().find("<testcase name=\"reads as a PE image\" classname=\"" + (dir / "bad.gau") + "\""),
              std::string::npos)
        << xml.str();
}

TEST(InfoCheck, OnlyAndSkipChooseChecksByTheirNamesInAnyCase) {
    struct Case {
        std::vector<std::string> choice;
        std::string out;
    };
    // Repeated --only options add up, so two names give 2 of 8. --skip takes away from what is
    // left: 8 - 1 = 7 alone, and 1 - 1 = 0 when it names the one check chosen. Running no check
    // still exits 0.
    const Case cases[] = {
        {{"--only", "PE32 for i386"}, ": passes the 1 of 8 checks it ran\n"},
        {{"--only", "pe32 FOR i386", "--only", "loads in the host"}, ": passes the 2 of 8 checks it ran\n"},
        {{"--skip", "no TLS directory"}, ": passes the 7 of 8 checks it ran\n"},
        {{"--only", "a DLL", "--skip", "a DLL"}, ": passes the 0 of 8 checks it ran\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"info", "--check", kTesmora};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        Ran r = gaugehost(args);
        EXPECT_EQ(r.exit_code, 0) << c.out << r.err;
        EXPECT_EQ(r.out, kTesmora + c.out);
    }
}

TEST(InfoCheck, AnUnknownCheckOrAStrayOptionIsAUsageError) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string so = testing_support::module_path(Backend::native, "Brevanolis");
    // A near miss gets a suggestion, while a word close to no check gets only a pointer to the
    // list.
    const Case cases[] = {
        {{"info", "--check", kTesmora, "--only", "no TLS directry"},
         "gaugehost: --only: no check 'no TLS directry'; did you mean 'no TLS directory'?\n"},
        {{"info", "--check", kTesmora, "--skip", "fast"},
         "gaugehost: --skip: no check 'fast'; the checks are those `info` lists\n"},
        {{"info", kTesmora, "--skip", "a DLL"}, "gaugehost: --skip goes with --check\n"},
        {{"info", kTesmora, kBrevanolis}, "gaugehost: info takes one module FILE (several with --check)\n"},
        {{"info", "--check", kTesmora, "--report", "xml", "r.xml"},
         "gaugehost: --report: unknown format 'xml'; it is junit or json\n"},
        {{"info", "--check", kTesmora, so}, "gaugehost: info --check takes a .gau, a PE module; not " + so + "\n"},
    };
    for (const Case& c : cases) {
        Ran r = gaugehost(c.args);
        // Usage errors exit 2, which keeps them apart from the 1 of a module that fails its
        // checks.
        EXPECT_EQ(r.exit_code, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace tool_tests
