// `serve --watch --panel` following its panel.cfg: the real gaugehost serving a window whose
// gauge line is moved serves the window again with the gauge in its new place (the page sees
// a new session and reloads), and a panel.cfg with an error keeps the window served, with one
// line on the terminal naming the file and line. On both backends.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/serve/serve_fixture.h"
#include "tests/support/backends.h"

extern char** environ;

namespace host::serve {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Backend;

// Gives an empty string when the file cannot be opened, so the polling callers simply try again.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// As an editor or a build puts a file in place: written beside it, then renamed over it.
void put_file(const fs::path& to, const std::string& bytes) {
    fs::path part = to.string() + ".part";
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // rename puts a complete file in place and the watching server cannot read half of one.
    std::ofstream(part, std::ios::binary) << bytes;
    fs::rename(part, to);
}

// The gauge line is the third line of the text, and the test of the broken file expects ":3:" in
// the message. Keep the two in step when adding lines here.
std::string panel_cfg(int x, int y) {
    return "[Window00]\nsize_mm=640,380\ngauge00=TESMORA!TESMORA, " + std::to_string(x) + ", " + std::to_string(y) +
           ", 418, 180\n";
}

// The real program, serving until the test ends it: its stdout and stderr in files.
class Served {
public:
    explicit Served(const fs::path& dir, const std::vector<std::string>& args) : out_(dir / "out"), err_(dir / "err") {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{GAUGEHOST, "serve", "--port", "0"};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of `all`, so `all` must not grow or go away before
        // posix_spawn has returned.
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, GAUGEHOST, &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
    }
    // Waiting after SIGTERM reaps the child and makes sure it is gone before the test removes its
    // directory. The guard matters because kill with a pid of -1 would signal every process the
    // user may signal.
    ~Served() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::string err() const { return slurp(err_); }
    // The port its first line names; 0 when it never said.
    int port() const {
        std::smatch m;
        int port = 0;
        serve_tests::wait_until([&] {
            std::string out = slurp(out_);
            // The slash after the digits is part of the pattern, so a line caught half written,
            // with some digits of the port still to come, does not match and is polled again.
            if (std::regex_search(out, m, std::regex(R"(on http://127\.0\.0\.1:(\d+)/)"))) port = std::stoi(m[1]);
            return port != 0;
        });
        return port;
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

class PanelCfgWatched : public ::testing::TestWithParam<Backend> {};

TEST_P(PanelCfgWatched, AMovedGaugeLineMovesTheGaugeAndABrokenFileKeepsTheWindow) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/cfg-watch-XXXXXX";
    fs::path dir = mkdtemp(pattern);
    fs::path gauges = dir / "gauges", cfg = dir / "panel" / "panel.cfg";
    fs::create_directories(gauges);
    fs::create_directories(cfg.parent_path());
    std::string module = testing_support::module_path(GetParam(), "TESMORA");
    fs::copy_file(module, gauges / fs::path(module).filename());
    if (GetParam() == Backend::native) fs::copy(std::string(ART_FIXTURE_DIR) + "/tesmora", gauges / "TESMORA");
    put_file(cfg, panel_cfg(10, 20));
    {
        // Lives in an inner block so that its destructor ends the program before the directory is
        // removed below.
        Served served(dir, {"--watch", "--panel", cfg.string(), "--gauges", gauges.string()});
        int port = served.port();
        ASSERT_NE(port, 0) << served.err();
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(serve_tests::kPatience);
        // A failed request gives a null value and an unreadable body a discarded one, neither of
        // which throws. While the window is being replaced a poll may get either, which is why the
        // wait below checks is_object() before it looks inside.
        auto layout = [&] {
            auto r = client.Get("/api/layout");
            return r && r->status == 200 ? json::parse(r->body, nullptr, false) : json{};
        };
        json first = layout();
        ASSERT_EQ(first["gauges"][0]["place"], (json{{"x", 10}, {"y", 20}, {"width", 418}, {"height", 180}}));

        put_file(cfg, panel_cfg(100, 120));
        json moved;
        EXPECT_TRUE(serve_tests::wait_until([&] {
            moved = layout();
            return moved.is_object() && moved["gauges"][0]["place"]["x"] == 100;
        })) << "the gauge never moved; stderr: "
            << served.err();
        EXPECT_EQ(moved["gauges"][0]["place"], (json{{"x", 100}, {"y", 120}, {"width", 418}, {"height", 180}}));
        EXPECT_NE(moved["session"], first["session"]) << "the page would not reload for the new layout";
        EXPECT_NE(served.err().find("gaugehost serve: " + cfg.string() + ": changed: the window is served again"),
                  std::string::npos)
            << served.err();

        // The first "100" in the text is the x of the gauge line, so the line becomes
        // "gauge00=TESMORA!TESMORA, ten, 120, 418, 180" and the rest of the file stays valid.
        put_file(cfg, panel_cfg(100, 120).replace(panel_cfg(100, 120).find("100"), 3, "ten"));
        std::string told;
        EXPECT_TRUE(serve_tests::wait_until([&] {
            told = served.err();
            return told.find("stays as it was") != std::string::npos;
        })) << "the broken panel.cfg was never told: "
            << told;
        EXPECT_NE(told.find("gaugehost serve: " + cfg.string() +
                            ":3: gauge00 x: 'ten' is not a whole number; the window served stays as it was\n"),
                  std::string::npos)
            << told;
        // Counts how often the file and line are named. The watcher looks at the file repeatedly,
        // and an error told again for an unchanged file would make this more than one.
        std::size_t lines = 0;
        for (std::size_t at = told.find(cfg.string() + ":3:"); at != std::string::npos;
             at = told.find(cfg.string() + ":3:", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << "not one line: " << told;
        // An equal session id shows the window was kept, not rebuilt with the same places.
        json kept = layout();
        EXPECT_EQ(kept["session"], moved["session"]) << "the broken file replaced the window";
        EXPECT_EQ(kept["gauges"][0]["place"], moved["gauges"][0]["place"]);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Backends, PanelCfgWatched, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace host::serve
