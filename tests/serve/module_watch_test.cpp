// serve --watch: a module file replaced under a running server reaches the page's stream as
// the new gauge's picture (and layout); one that no longer loads leaves the old gauge running
// with one line in the log. On both backends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/limits.h"
#include "host/serve/module_watch.h"
#include "tests/serve/raw_http.h"
#include "tests/serve/running_server.h"

namespace host::serve {
namespace {

using namespace serve_tests;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::Backend;
namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "watch-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// As a build puts a module in place: written beside it, then renamed over it.
void put_file(const fs::path& to, const std::string& bytes) {
    fs::path part = to.string() + ".part";
    std::ofstream(part, std::ios::binary) << bytes;
    fs::rename(part, to);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream's events, read as they come.
class Stream {
public:
    explicit Stream(int port) : raw_(port) {
        raw_.send("GET /api/events?client=watcher HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nAccept: text/event-stream\r\n\r\n");
    }
    // Events that came within `limit`, (name, data) in order.
    std::vector<std::pair<std::string, json>> read(std::chrono::milliseconds limit) {
        const std::string& all = raw_.read_some(256 * 1024, limit);  // all read so far
        buffer_ += all.substr(consumed_);
        consumed_ = all.size();
        std::vector<std::pair<std::string, json>> out;
        std::size_t at;
        while ((at = buffer_.find("\n\n")) != std::string::npos) {
            std::string block = buffer_.substr(0, at);
            buffer_.erase(0, at + 2);
            std::size_t name = block.find("event: "), data = block.find("\ndata: ");
            if (name == std::string::npos || data == std::string::npos) continue;
            out.emplace_back(block.substr(name + 7, data - name - 7),
                             json::parse(block.substr(data + 7), nullptr, false));
        }
        return out;
    }

private:
    RawClient raw_;
    std::string buffer_;
    std::size_t consumed_ = 0;
};

class ModuleWatchTest : public ::testing::TestWithParam<Backend> {
protected:
    ModuleWatchTest() {
        std::string ext = GetParam() == Backend::native ? ".so" : ".gau";
        module = dir.path / ("watched" + ext);
        if (GetParam() == Backend::native) {
            bitmaps = (dir.path / "bitmaps").string();
            fs::create_directory(bitmaps);
            write_native_faceplates(bitmaps);
        }
        put_file(module, file_bytes(testing_support::module_path(GetParam(), "Brevanolis")));
        auto load = [path = module.string(), bitmaps = bitmaps] { return panel::load_gauge_file(path, bitmaps); };
        std::vector<LoadedGauge> gauges;
        gauges.push_back(load());
        ServeOptions options = patient_limits();
        options.watch.push_back({module.string(), load});
        live = std::make_unique<RunningServer>(std::move(gauges), std::move(options));
        stream = std::make_unique<Stream>(live->port);
    }

    // Ticks the server and reads its stream until `done` says so of the events read; whether it did.
    template <typename Done>
    bool tick_until(Done&& done) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            live->server->tick();
            for (const auto& [name, data] : stream->read(20ms))
                if (done(name, data)) return true;
        }
        return false;
    }

    // The picture of gauge 0 the stream sends first; `frame`, the draw pass that drew it.
    std::string first_picture(uint64_t* frame = nullptr) {
        std::string png;
        EXPECT_TRUE(tick_until([&](const std::string& name, const json& data) {
            if (name == "picture" && data["gauge"] == 0) {
                png = data["png"];
                if (frame != nullptr) *frame = data["frame"];
            }
            return !png.empty();
        })) << "the stream never sent the gauge's first picture";
        return png;
    }

    TempDir dir;
    fs::path module;
    std::string bitmaps;
    std::unique_ptr<RunningServer> live;
    std::unique_ptr<Stream> stream;
};

TEST_P(ModuleWatchTest, ReplacedModuleReachesTheStreamWithItsLayoutAndLetsGoOfTheHold) {
    std::string before = first_picture();
    live->server->session().mouse().press(0, kRadioOn.x, kRadioOn.y, "page");
    ASSERT_TRUE(live->server->session().state(0).gauges[0].held) << "the press held nothing";

    put_file(module, file_bytes(testing_support::module_path(GetParam(), "TESMORA")));
    bool new_picture = false, new_layout = false;
    EXPECT_TRUE(tick_until([&](const std::string& name, const json& data) {
        if (name == "picture" && data["gauge"] == 0 && data["png"] != before) new_picture = true;
        if (name == "layout" && data["gauges"][0]["name"] == "TESMORA" && data["gauges"][0]["height"] == 180 &&
            data["layout"] == 1)
            new_layout = true;
        return new_picture && new_layout;
    })) << "the stream never sent the new module's picture ("
        << new_picture << ") and layout (" << new_layout << ")";

    PanelState state = live->server->session().state(0);
    EXPECT_EQ(state.gauges[0].name, "TESMORA");
    EXPECT_FALSE(state.gauges[0].held) << "the old gauge's hold outlived it";
    EXPECT_TRUE(state.gauges[0].failure.empty()) << state.gauges[0].failure;
    EXPECT_EQ(count_log(live->server->log(), "loaded again from " + module.string()), 1);
    EXPECT_TRUE(live->server->session().recording().status().stopped) << "a recording across two modules cannot replay";
}

// A build that keeps the size and the mouse areas: the new gauge's picture comes on the same
// layout, so the page only shows it.
TEST_P(ModuleWatchTest, BuildWithTheSameLayoutSendsItsPictureAndNoNewLayout) {
    uint64_t before = 0;
    first_picture(&before);
    put_file(module, file_bytes(testing_support::module_path(GetParam(), "Brevanolis")));
    bool layout_sent = false;
    EXPECT_TRUE(tick_until([&](const std::string& name, const json& data) {
        layout_sent = layout_sent || name == "layout";
        return name == "picture" && data["gauge"] == 0 && data["frame"] > before &&
               count_log(live->server->log(), "loaded again from") == 1;
    })) << "the stream never sent the picture of the module loaded again; the log ends with "
        << live->server->log().back().text;
    EXPECT_FALSE(layout_sent) << "a new layout for a module laid out as before";
    EXPECT_EQ(live->server->session().state(0).layout, 0u);
}

TEST_P(ModuleWatchTest, ModuleThatNoLongerLoadsLeavesTheOldOneRunningWithOneLogLine) {
    first_picture();
    put_file(module, "MZ this is no module any more");
    ASSERT_TRUE(wait_until([&] {
        live->server->tick();
        return count_log(live->server->log(), "changed but stays as it was") > 0;
    })) << "the log never said the changed module did not load";
    std::vector<LogEntry> log = live->server->log();
    EXPECT_EQ(count_log(log, "changed but stays as it was"), 1);
    for (const LogEntry& e : log)
        if (e.text.find("changed but stays") != std::string::npos) {
            EXPECT_EQ(e.kind, "error");
            EXPECT_NE(e.text.find(module.string()), std::string::npos) << e.text;
            EXPECT_EQ(e.text.find('\n'), std::string::npos) << e.text;
        }

    // The old gauge still draws frames, laid out as before, and the bad file is tried once.
    uint64_t frames = live->server->session().state(0).gauges[0].frames;
    ASSERT_TRUE(wait_until([&] {
        live->server->tick();
        return live->server->session().state(0).gauges[0].frames > frames + 2 * kTicksPerSecond;
    })) << "the old gauge stopped drawing frames";
    PanelState state = live->server->session().state(0);
    EXPECT_EQ(state.gauges[0].name, "Brevanolis");
    EXPECT_TRUE(state.gauges[0].failure.empty()) << state.gauges[0].failure;
    EXPECT_EQ(state.layout, 0u);
    EXPECT_EQ(count_log(live->server->log(), "changed but stays as it was"), 1);

    // A good build after the bad one is taken.
    put_file(module, file_bytes(testing_support::module_path(GetParam(), "TESMORA")));
    EXPECT_TRUE(wait_until([&] {
        live->server->tick();
        return count_log(live->server->log(), "loaded again from") == 1;
    })) << "the module built again after a bad one was never loaded; the log ends with "
        << live->server->log().back().text;
}

INSTANTIATE_TEST_SUITE_P(Backends, ModuleWatchTest, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

// A file is loaded again only once it held still for one more look, and not between looks.
TEST(ModuleWatch, LoadsAChangedFileOnceItHeldStill) {
    TempDir dir;
    fs::path file = dir.path / "m.so";
    put_file(file, "one");
    int loads = 0;
    ModuleWatch watch({{file.string(), [&] {
                            ++loads;
                            return panel::LoadedGauge{};
                        }}});
    using clock = std::chrono::steady_clock;
    const auto every = std::chrono::milliseconds(limits::kWatchEveryMs);
    clock::time_point t = clock::now();
    EXPECT_TRUE(watch.look(t).empty()) << "an unchanged file was loaded";
    put_file(file, "two, longer");
    EXPECT_TRUE(watch.look(t + every / 2).empty()) << "looked before the interval was over";
    EXPECT_TRUE(watch.look(t + every).empty()) << "loaded a file the first look saw changed";
    std::vector<ModuleWatch::Change> changes = watch.look(t + 2 * every);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].gauge, 0u);
    EXPECT_TRUE(changes[0].fresh.has_value());
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(watch.look(t + 3 * every).empty()) << "loaded the same file twice";
    fs::remove(file);
    EXPECT_TRUE(watch.look(t + 4 * every).empty());
    EXPECT_TRUE(watch.look(t + 5 * every).empty()) << "a file taken away was loaded";
    EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace host::serve
