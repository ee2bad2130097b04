// gaugehost's command line and scripts: what parses, what fails, with which exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/app/commands.h"
#include "host/engine/script.h"
#include "host/inspect/module_checks.h"
#include "host/tools/info_command.h"
#include "host/tools/render_command.h"
#include "host/tools/run_command.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using gaugehost::parse_script;
using gaugehost::Step;
using host::cli::UsageError;
using Kind = Step::Kind;

// What gaugehost's command line gives command `spec`'s function when it parses `args`.
template <class O>
O parsed(const host::cli::CommandOf<O>& spec, const std::vector<std::string>& args) {
    // The command table keeps every command, but the one named like the spec is rebuilt around
    // this shared object, which parsing then fills. If no name matched, the caller would get
    // default options back.
    auto into = std::make_shared<O>();
    std::vector<host::cli::Command> commands = gaugehost::gaugehost_commands();
    for (host::cli::Command& c : commands)
        if (c.name == spec.name) c = host::cli::command(spec, into);
    // A usage error leaves here as an exception and fails the calling test; a help request would
    // leave the options meaningless, hence the check below.
    host::cli::Parsed p = host::cli::parse_command_line(gaugehost::gaugehost_program(), commands, args);
    EXPECT_FALSE(p.help);
    return *into;
}

// Parses against the unchanged command table. Callers look only at the help flag or at the
// UsageError thrown, so the file names they pass need not exist.
host::cli::Parsed parse_args(const std::vector<std::string>& args) {
    return host::cli::parse_command_line(gaugehost::gaugehost_program(), gaugehost::gaugehost_commands(), args);
}

const std::string kBrevanolisSo = std::string(NATIVE_MODULE_DIR) + "/Brevanolis.so";

// Options of different kinds must land in one list in the order typed, because a render replays
// them as a sequence. The two --set options stand at opposite ends to show that equal kinds are
// not grouped.
TEST(Args, RenderKeepsItsStepsInCommandLineOrder) {
    gaugehost::RenderOptions o =
        parsed(gaugehost::kRenderCommand,
               {"render", "m.gau",   "--set", "773=1",       "--frames",  "2",   "--click",   "370,340",
                "--bcd",  "23=1850", "-o",    "out.png",     "--tick",    "100", "--advance", "25",
                "--hold", "20,-3",   "--set", "0x31=-2.5e1", "--bitmaps", "art"});
    EXPECT_EQ(o.module.file, "m.gau");
    EXPECT_EQ(o.output, "out.png");
    EXPECT_EQ(o.module.bitmap_dir, "art");
    const std::vector<Step>& steps = o.steps.steps;
    // Fatal on purpose: the checks below index up to steps[7].
    ASSERT_EQ(steps.size(), 8u);
    std::vector<Kind> kinds;
    for (const Step& s : steps) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::set, Kind::frame, Kind::click, Kind::bcd, Kind::tick, Kind::advance,
                                        Kind::hold, Kind::set}));
    EXPECT_EQ(steps[0].token, 773u);
    EXPECT_EQ(steps[0].value, 1.0);
    EXPECT_EQ(steps[1].count, 2);
    EXPECT_EQ(steps[2].x, 370);
    EXPECT_EQ(steps[2].y, 340);
    EXPECT_EQ(steps[3].token, 23u);
    // The BCD digits are read as hexadecimal digits, so each keeps its own four bits: 1850 becomes
    // 0x1850, which is 6224 in decimal.
    EXPECT_EQ(steps[3].word, 0x1850u);
    EXPECT_EQ(steps[4].value, 100.0);
    // Tick and advance carry their amount in value, whereas --frames uses count.
    EXPECT_EQ(steps[5].value, 25.0);
    EXPECT_EQ(steps[6].y, -3);
    // Tokens may be decimal or 0x hexadecimal, and values may use an exponent: -2.5e1 is -25.
    EXPECT_EQ(steps[7].token, 0x31u);
    EXPECT_EQ(steps[7].value, -25.0);
}

TEST(Args, InfoRunAndHelp) {
    gaugehost::InfoOptions info = parsed(gaugehost::kInfoCommand, {"info", "Brevanolis.so"});
    EXPECT_EQ(info.module.file, "Brevanolis.so");
    EXPECT_FALSE(info.check);
    EXPECT_TRUE(parsed(gaugehost::kInfoCommand, {"info", "--check", "Brevanolis.gau"}).check);
    gaugehost::RunOptions run = parsed(gaugehost::kRunCommand, {"run", "a.gau", "s.txt", "--bitmaps", "d"});
    EXPECT_EQ(run.modules.files, std::vector<std::string>{"a.gau"});
    EXPECT_EQ(run.script, "s.txt");
    EXPECT_EQ(run.modules.bitmap_dir, "d");
    // The last positional is the script and those before it are modules, so a.gau b.so s.txt gives
    // two modules and one script.
    gaugehost::RunOptions several = parsed(gaugehost::kRunCommand, {"run", "a.gau", "b.so", "s.txt", "--changes"});
    EXPECT_EQ(several.modules.files, (std::vector<std::string>{"a.gau", "b.so"}));
    EXPECT_TRUE(several.changes);
    // The last form has neither a FILE nor an output, which render otherwise demands; asking for
    // help has to win over those checks.
    for (auto args : {std::vector<std::string>{"help"}, {"--help"}, {"-h"}, {"render", "--help"}})
        EXPECT_TRUE(parse_args(args).help);
}

// A command line that must not parse, with a piece of the message it must produce. The piece is
// searched for anywhere in the text, so the wording around it may change.
struct BadArgs {
    std::vector<std::string> args;
    const char* message;
};

class ArgsRejected : public ::testing::TestWithParam<BadArgs> {};

TEST_P(ArgsRejected, WithAUsageErrorSayingWhy) {
    // FAIL returns from the test at once when nothing was thrown. An exception of another type is
    // not caught here, and GoogleTest reports it as a failure.
    try {
        parse_args(GetParam().args);
        FAIL() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Several rows sit just past a bound: 4294967296 is 2^32, one more than a 32-bit token can hold,
// and 123456789 has nine hexadecimal digits where 32 bits hold eight. Others check that the whole
// text must be a number, as with 2x and 12G0. The --window all rows differ by command: run refuses
// the word itself, while render refuses it only together with a step that names a gauge line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgsRejected,
    ::testing::Values(BadArgs{{}, "no command"}, BadArgs{{"draw", "x.gau"}, "unknown command"},
                      BadArgs{{"info"}, "FILE is required"}, BadArgs{{"info", "a.gau", "b.gau"}, "info takes one module FILE (several with --check)"},
                      BadArgs{{"run", "a.gau"}, "SCRIPT is required"}, BadArgs{{"render", "a.gau"}, "render needs -o OUT.png or --expect SAVED.png"},
                      BadArgs{{"render", "a.gau", "-o"}, "--output: 1 required OUT.png missing"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--set", "773"}, "TOKEN=VALUE"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--set", "773=on"}, "'on' is not a number"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--set", "-1=1"}, "token"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--set", "4294967296=1"}, "token"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--bcd", "23=12G0"}, "hexadecimal"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--bcd", "23=123456789"}, "hexadecimal"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--frames", "0"}, "count"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--frames", "2x"}, "count"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--click", "370"}, "X,Y"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--click", "3.5,4"}, "coordinate"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--zoom", "2"}, "unknown option or extra argument: --zoom 2"},
                      BadArgs{{"info", "a.gau", "--set", "1=1"}, "unknown option"},
                      BadArgs{{"bitmap", "a.gau"}, "ID is required"}, BadArgs{{"bitmap", "a.gau", "0x3000"}, "--output is required"},
                      BadArgs{{"bitmap", "a.gau", "x3000", "-o", "x.png"}, "bitmap id"},
                      BadArgs{{"render", "-o", "x.png"}, "FILE is required (or --panel PANEL.CFG)"},
                      BadArgs{{"render", "a.gau", "--panel", "p.cfg", "-o", "x.png"}, "a module FILE or --panel, not both"},
                      BadArgs{{"run", "--panel", "p.cfg"}, "SCRIPT is required"},
                      BadArgs{{"run", "a.gau", "s.txt", "--panel", "p.cfg"}, "run --panel takes a script, not a module"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--window", "1"}, "--window, --gauges, --root, --strict, --resolution and --night go with --panel"},
                      BadArgs{{"render", "--panel", "p.cfg", "-o", "x.png", "--bitmaps", "art"}, "--bitmaps does not go"},
                      BadArgs{{"run", "a.gau", "s.txt", "--gauges", "g"}, "--window, --gauges, --root, --strict, --resolution and --night go with --panel"},
                      BadArgs{{"run", "--panel", "p.cfg", "s.txt", "--bitmaps", "art"}, "--bitmaps does not go"},
                      BadArgs{{"render", "--panel", "p.cfg", "-o", "x.png", "--window", "one"}, "--window"},
                      BadArgs{{"render", "--panel", "p.cfg", "-o", "x.png", "--click", "g1:1,2"}, "'g1' is not a gauge line"},
                      BadArgs{{"render", "--panel", "p.cfg", "-o", "x.png", "--click", "gauge01:1"}, "[GAUGE:]X,Y"},
                      BadArgs{{"info", "a.gau", "--panel", "p.cfg"}, "info takes a module FILE or --panel, not both"},
                      BadArgs{{"info", "--panel", "p.cfg", "--check"}, "info --check checks a module FILE, not --panel"},
                      BadArgs{{"render", "a.gau", "-o", "x.png", "--strict"}, "go with --panel"},
                      BadArgs{{"render", "--panel", "p.cfg", "-o", "x.png", "--resolution", "800"}, "--resolution"},
                      BadArgs{{"run", "--panel", "p.cfg", "s.txt", "--window", "all"}, "run: --window: 'all' is not a window number 0 to 99"},
                      BadArgs{{"render", "--panel", "p.cfg", "-o", "x.png", "--window", "all", "--click", "gauge00:1,1"},
                              "--window all: --click and --hold name one window's gauge line"}));

TEST(Args, PanelClicksNameTheirGaugeLineAndRunTakesItsOnePositionalAsTheScript) {
    gaugehost::RenderOptions r = parsed(
        gaugehost::kRenderCommand, {"render", "--panel", "p/panel.cfg", "-o", "w.png", "--window", "3", "--gauges", "g",
                                    "--set", "773=1", "--click", "Gauge01:370,340", "--hold", "gauge00:-5,6"});
    EXPECT_EQ(r.panel.panel, "p/panel.cfg");
    // With --panel the module options stay empty; the panel file goes into its own options.
    EXPECT_TRUE(r.module.file.empty());
    EXPECT_EQ(r.panel.window, 3);
    EXPECT_EQ(r.panel.gauges_dir, "g");
    const std::vector<Step>& steps = r.steps.steps;
    ASSERT_EQ(steps.size(), 3u);
    // A --set names no gauge line, so its gauge stays empty, unlike the click and hold after it.
    EXPECT_TRUE(steps[0].gauge.empty());
    // The gauge name is folded to lower case: Gauge01 was typed.
    EXPECT_EQ(steps[1].gauge, "gauge01");
    EXPECT_EQ(steps[1].x, 370);
    EXPECT_EQ(steps[1].y, 340);
    EXPECT_EQ(steps[2].kind, Kind::hold);
    EXPECT_EQ(steps[2].gauge, "gauge00");
    EXPECT_EQ(steps[2].x, -5);

    gaugehost::RunOptions run =
        parsed(gaugehost::kRunCommand, {"run", "--panel", "p/panel.cfg", "s.txt", "--expect", "saved.txt"});
    // Without --panel a single positional is an error, because run needs a module and a script.
    // With it, that one positional is the script and the module list stays empty.
    EXPECT_EQ(run.script, "s.txt");
    EXPECT_TRUE(run.modules.files.empty());
    EXPECT_EQ(run.expect, "saved.txt");
}

// In-process runs: exit code and exactly one line on stderr.
struct MainCase {
    // This becomes the last part of the GoogleTest test name, so it must be unique in the table
    // and made of letters, digits or underscores.
    const char* name;
    // Words starting with $ are placeholders that the test body replaces, since the scratch
    // directory does not exist yet when the table is built.
    std::vector<std::string> args;
    int exit_code;
    const char* message;
};

class Main : public ::testing::TestWithParam<MainCase> {};

TEST_P(Main, FailsWithOneLineAndItsExitCode) {
    ScratchDir dir;
    // The third line lacks its Y coordinate, which is why the BadScriptLine row expects bad.txt:3
    // in the message.
    std::ofstream(dir / "bad.txt") << "set 773 1\nframe\nclick 12\n";
    std::ofstream(dir / "junk.so") << "not a shared object\n";
    std::filesystem::create_directory(dir.path() / "art");
    // A background bitmap of the right id lets the UnwritableOutput case get as far as writing the
    // PNG. The NoBackgroundBitmap case leaves out --bitmaps and so never sees it.
    write_file(dir.path() / "art" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {50, 50, 50}), 24)));
    std::vector<std::string> args;
    // Taken by value because the table's strings are const and placeholders are overwritten here.
    for (std::string a : GetParam().args) {
        if (a == "$BAD_SCRIPT") a = dir / "bad.txt";
        if (a == "$SO") a = kBrevanolisSo;
        if (a == "$OUT") a = dir / "out.png";
        if (a == "$JUNK") a = dir / "junk.so";
        if (a == "$ART") a = dir / "art";
        args.push_back(a);
    }
    std::ostringstream out, err;
    EXPECT_EQ(gaugehost::gaugehost_main(args, out, err), GetParam().exit_code) << err.str();
    std::string e = err.str();
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(e.rfind("gaugehost: ", 0), 0u) << e;
    EXPECT_NE(e.find(GetParam().message), std::string::npos) << e;
    // A failed command must not leave an output file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
}

// Code 2 goes with a bad command line, a bad script line or a file that is no module; code 1 with
// something that cannot be found, loaded or written. The two text files show the difference:
// /etc/hostname is turned down with 2, while junk.so fails at loading with 1. Two panel rows pass
// the bad script as the panel file, because the folder option is what must be reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, Main,
    ::testing::Values(
        MainCase{"NoArguments", {}, 2, "no command"},
        MainCase{"NotAModule", {"info", "/etc/hostname"}, 2, "not a module"},
        MainCase{"MissingModule", {"info", "/nonexistent/Brevanolis.so"}, 1, "no such module"},
        MainCase{"CorruptModule", {"info", "$JUNK"}, 1, "cannot load"},
        MainCase{"MissingScript", {"run", "$SO", "/nonexistent/script.txt"}, 1, "cannot open script"},
        MainCase{"BadScriptLine", {"run", "$SO", "$BAD_SCRIPT"}, 2, "bad.txt:3: 'click' takes X Y"},
        MainCase{"MissingBitmap", {"bitmap", "$SO", "0x9999", "-o", "$OUT"}, 1, "has no bitmap 0x9999"},
        MainCase{"NoBackgroundBitmap", {"render", "$SO", "-o", "$OUT"}, 1,
                 "Brevanolis.so: no background bitmap 0x3000"},  // names the module: a panel has several
        MainCase{"GaugesFolderNotThere", {"info", "--panel", "$BAD_SCRIPT", "--gauges", "/nonexistent-gauges"}, 2,
                 "--gauges /nonexistent-gauges: no such folder"},
        MainCase{"RootNotHoldingThePanel", {"info", "--panel", "$BAD_SCRIPT", "--root", "/nonexistent-root"}, 2,
                 "--root /nonexistent-root does not hold the panel folder"},
        MainCase{"UnwritableOutput",
                 {"render", "$SO", "-o", "/nonexistent-dir/x.png", "--bitmaps", "$ART"}, 1,
                 "cannot write PNG"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Main, HelpPrintsUsageWithExamplesAndSucceeds) {
    std::ostringstream out, err;
    EXPECT_EQ(gaugehost::gaugehost_main({"help"}, out, err), 0);
    // Help that was asked for is regular output, so the error stream must stay empty.
    EXPECT_TRUE(err.str().empty());
    for (const char* part : {"usage:", "gaugehost info", "gaugehost render", "gaugehost run", "--bitmaps", "--panel", "examples:",
                             "exit codes"})
        EXPECT_NE(out.str().find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace tool_tests

namespace tool_tests {
namespace {

// `help COMMAND` and `COMMAND --help` print that command's block of the help and nothing else.
TEST(Main, EachCommandsHelpAloneEitherWay) {
    // These are the names listed in the unknown-command message at the end of this test, without
    // help itself. A new command has to be added in both places.
    for (const char* command : {"info", "render", "run", "sweep", "shrink", "bitmap", "bench", "serve"}) {
        SCOPED_TRACE(command);
        // Both runs share one error stream, so the single emptiness check covers them both.
        std::ostringstream by_help, by_flag, err;
        EXPECT_EQ(gaugehost::gaugehost_main({"help", command}, by_help, err), 0) << err.str();
        EXPECT_EQ(gaugehost::gaugehost_main({command, "--help"}, by_flag, err), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        std::string text = by_help.str();
        // The space after the command name keeps a longer name with the same beginning from
        // matching.
        EXPECT_EQ(text.rfind("usage: gaugehost " + std::string(command) + " ", 0), 0u) << text;
        // The search starts at 1 to pass over the usage line found at position 0; any further hit
        // means a second block was printed.
        EXPECT_EQ(text.find("usage:", 1), std::string::npos) << "another command's help too:\n" << text;
        EXPECT_NE(text.find("  options:\n"), std::string::npos) << text;
        EXPECT_EQ(by_flag.str(), text);
    }
    std::ostringstream out, err;
    EXPECT_EQ(gaugehost::gaugehost_main({"help", "nothing"}, out, err), 2);
    // The complete text is compared, so the order of the commands in the list matters too.
    EXPECT_EQ(err.str(), "gaugehost: help: unknown command 'nothing' (info, render, run, sweep, shrink, bitmap, bench, serve, help)\n");
}

// info's help names the DLLs a module may import from their one list.
TEST(Main, InfoHelpNamesTheSystemDlls) {
    std::ostringstream out, err;
    EXPECT_EQ(gaugehost::gaugehost_main({"help", "info"}, out, err), 0) << err.str();
    // The expected text is built from the same function that supplies the names, so a change to
    // the DLL list needs no change here.
    EXPECT_NE(out.str().find("outside " + host::inspect::system_dll_names() + ", exports"), std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find('@'), std::string::npos) << out.str();
}

TEST(Main, VersionNamesTheBuild) {
    std::ostringstream out, err;
    EXPECT_EQ(gaugehost::gaugehost_main({"--version"}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    std::istringstream lines(out.str());
    std::string version, build;
    // The version and the build description are the first two lines. If either is absent its
    // string stays empty and the checks below fail.
    std::getline(lines, version);
    std::getline(lines, build);
    // An exact comparison: raising the program's version means changing this line as well.
    EXPECT_EQ(version, "gaugehost 1.0.0");
    EXPECT_EQ(build.rfind("build ", 0), 0u) << build;
    EXPECT_TRUE(build.find(", Release") != std::string::npos || build.find(", Debug") != std::string::npos) << build;
    // The build line must name g++, so a build whose line names another compiler fails this test.
    EXPECT_NE(build.find("g++ "), std::string::npos) << build;
}

// Every path the help names in the project (build/..., docs/..., dist/...) is there; build/release
// stands for this build's own folder.
TEST(Main, HelpNamesPathsThatExist) {
    std::ostringstream out, err;
    ASSERT_EQ(gaugehost::gaugehost_main({"help"}, out, err), 0);
    // The project root is taken as the parent of the docs folder; the relative paths in the help
    // are resolved against it.
    const std::string source = std::filesystem::path(DOCS_DIR).parent_path().string();
    std::istringstream words(out.str());
    int checked = 0;
    for (std::string word; words >> word;) {
        while (!word.empty() && std::string(").,:;'`").find(word.back()) != std::string::npos) word.pop_back();
        std::string path;
        // This must be tested before the plain build/ prefix, which would match as well and point
        // into the source tree. The prefix has 14 characters, so substr(14) keeps what follows it:
        // build/release/x becomes BUILD_DIR/x.
        if (word.rfind("build/release/", 0) == 0) path = std::string(BUILD_DIR) + "/" + word.substr(14);
        else if (word.rfind("build/", 0) == 0 || word.rfind("docs/", 0) == 0 || word.rfind("dist/", 0) == 0)
            path = source + "/" + word;
        else continue;
        ++checked;
        EXPECT_TRUE(std::filesystem::exists(path)) << word << " (" << path << ")";
    }
    // Without a lower bound the test would pass when the help named no paths at all and the loop
    // checked nothing.
    EXPECT_GE(checked, 4) << "the help names a module, a native build and the worked example";
}

}  // namespace
}  // namespace tool_tests

namespace tool_tests {
namespace {

// Each command that writes a file says so in one line, as render --panel does.
TEST(Main, RenderAndBitmapSayWhatTheyWrote) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "art");
    // Both commands read bitmap 0x3000 from this folder; its 418 by 366 pixels are the size
    // expected in the bitmap command's line.
    write_file(dir.path() / "art" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {50, 50, 50}), 24)));
    const std::string out_png = dir / "out.png", art = dir / "art";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The lines are compared in full, newline included, so any additional output fails too. Only
    // the bitmap command reports an id and a size.
    for (const Case& c : {Case{{"render", kBrevanolisSo, "--bitmaps", art, "-o", out_png},
                               "wrote " + out_png + ": " + kBrevanolisSo + "\n"},
                          Case{{"bitmap", kBrevanolisSo, "0x3000", "--bitmaps", art, "-o", out_png},
                               "wrote " + out_png + ": bitmap 0x3000 of " + kBrevanolisSo + ", 418x366\n"}}) {
        // Both cases write the same file. Without this, the file left by render would satisfy the
        // existence check for bitmap; on the first pass there is nothing to remove, which is no
        // error.
        std::filesystem::remove(out_png);
        std::ostringstream out, err;
        EXPECT_EQ(gaugehost::gaugehost_main(c.args, out, err), 0) << err.str();
        EXPECT_EQ(out.str(), c.line);
        EXPECT_TRUE(std::filesystem::exists(out_png)) << c.args[0];
    }
}

}  // namespace
}  // namespace tool_tests
