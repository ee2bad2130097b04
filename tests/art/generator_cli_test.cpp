// The generator's command line: one output directory, clear failures otherwise.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/art/art_fixture.h"

namespace arttest {
namespace {

namespace fs = std::filesystem;

// The result of one generator run. Both streams are kept in full, because the failure tests check
// that nothing went to standard output as well as what went to standard error.
struct CliRun {
    // WEXITSTATUS yields 0 to 255, so -1 can only mean that the command did not end by a normal
    // exit.
    int exit_code = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string and no exception, so callers that need the
// file must check for empty text.
std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class GeneratorCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "art_cli_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer; dir_
        // takes the finished name afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs the generator from the temp directory with shell-quoted arguments.
    CliRun run(const std::vector<std::string>& args) {
        // The cd happens in the child shell, so relative arguments resolve inside dir_ while the
        // test process keeps its own working directory. The quotes also keep an empty argument
        // alive as an argument.
        std::string cmd = "cd '" + dir_.string() + "' && '" + generator_path().string() + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " >'" + (dir_ / "stdout.txt").string() + "' 2>'" + (dir_ / "stderr.txt").string() + "'";
        const int status = std::system(cmd.c_str());
        CliRun r;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "stdout.txt");
        r.err = slurp(dir_ / "stderr.txt");
        return r;
    }
    fs::path dir_;
};

void expect_one_line_failure(const CliRun& r) {
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(GeneratorCli, RejectsAnythingButOneOutputDirectory) {
    // No argument, two arguments, and one that is empty; the trace shows them as 0, 2 and 1.
    const std::vector<std::vector<std::string>> bad = {{}, {"a", "b"}, {""}};
    for (const auto& args : bad) {
        SCOPED_TRACE(args.size());
        expect_one_line_failure(run(args));
    }
    EXPECT_FALSE(fs::exists(dir_ / "a"));
}

TEST_F(GeneratorCli, FailsWithOneLineWhenTheDirectoryCannotBeCreated) {
    // The temporary stream closes at the end of this statement, so the file is there before the
    // run. A regular file as parent makes creating the directory impossible.
    std::ofstream(dir_ / "plain_file") << "x";
    const CliRun r = run({"plain_file/out"});
    expect_one_line_failure(r);
    EXPECT_NE(r.err.find("plain_file"), std::string::npos) << r.err;
}

TEST_F(GeneratorCli, RelativeDirectoryGivesAbsolutePathsInTheResourceScripts) {
    const CliRun r = run({"rel/out"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (std::string_view module : {"brevanolis", "tesmora"}) {
        const fs::path rc = dir_ / "rel" / "out" / module / "resources.rc";
        const std::string text = slurp(rc);
        ASSERT_FALSE(text.empty()) << rc;
        // The prefix ends in a slash with no closing quote, so it matches whichever bitmap name
        // follows.
        const std::string expected_prefix =
            "BITMAP \"" + fs::weakly_canonical(dir_ / "rel" / "out" / module).generic_string() + "/";
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) EXPECT_NE(line.find(expected_prefix), std::string::npos) << line;
    }
}

// The generator draws through the registry the build fills from the gauge lists: a folder
// with its resource script for each listed gauge, and nothing else.
TEST_F(GeneratorCli, WritesAFolderForEachListedGaugeOnly) {
    const CliRun r = run({"out"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::set<std::string> written, listed{LISTED_ART_DIRS};
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
        written.insert(entry.path().filename().string());
        EXPECT_TRUE(fs::is_regular_file(entry.path() / "resources.rc")) << entry.path();
    }
    EXPECT_EQ(written, listed);
}

}  // namespace
}  // namespace arttest
