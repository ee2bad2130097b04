// serve --watch: a module file replaced under a running server reaches the page's stream as
// the new gauge's picture (and layout); one that no longer loads, or fails in its trial,
// leaves the old gauge running with one line in the log; a stopped gauge gives its bitmaps
// back to the budget; a file taken away is one line, and its return is loaded. On both backends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/limits.h"
#include "host/render/bitmap_store.h"
#include "host/render/module_bitmaps.h"
#include "host/serve/module_watch.h"
#include "host/serve/serve_command.h"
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
        options.watch_lines = &terminal;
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

    std::ostringstream terminal;  // what serve prints on stderr for each reload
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

// A watched file taken away is one line, the gauge runs on, and the file's return is loaded
// again, even when it comes back as it was (renamed back).
TEST_P(ModuleWatchTest, FileTakenAwayIsOneLineAndItsReturnIsLoaded) {
    struct Case {
        const char* what;
        bool renamed;  // renamed away and back, else deleted and written anew
    };
    for (Case c : {Case{"deleted, then written again", false}, Case{"renamed away, then back", true}}) {
        SCOPED_TRACE(c.what);
        const int gone_before = count_log(live->server->log(), "is gone");
        const int loaded_before = count_log(live->server->log(), "loaded again from");
        fs::path away = dir.path / "elsewhere";
        std::string bytes = file_bytes(module.string());
        if (c.renamed) fs::rename(module, away);
        else fs::remove(module);
        ASSERT_TRUE(wait_until([&] {
            live->server->tick();
            return count_log(live->server->log(), "is gone") > gone_before;
        })) << "the log never said the watched file was gone";
        for (const LogEntry& e : live->server->log())
            if (e.text.find("is gone") != std::string::npos) {
                EXPECT_NE(e.text.find(module.string()), std::string::npos) << e.text;
                EXPECT_EQ(e.text.find('\n'), std::string::npos) << e.text;
            }
        PanelState state = live->server->session().state(0);
        EXPECT_EQ(state.gauges[0].name, "Brevanolis");
        EXPECT_TRUE(state.gauges[0].failure.empty()) << state.gauges[0].failure;

        if (c.renamed) fs::rename(away, module);
        else put_file(module, bytes);
        EXPECT_TRUE(wait_until([&] {
            live->server->tick();
            return count_log(live->server->log(), "loaded again from") > loaded_before;
        })) << "the file that came back was never loaded; the log ends with " << live->server->log().back().text;
        // The looks that saw it back did not tell it gone again.
        EXPECT_EQ(count_log(live->server->log(), "is gone"), gone_before + 1);
        EXPECT_TRUE(live->server->session().state(0).gauges[0].failure.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ModuleWatchTest, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

// The fixture dial that draws three frames, then leaves its text unterminated
// (tests/fixtures/faults/late_text).
std::string late_failing_module(Backend backend) {
    return backend == Backend::native ? std::string(NATIVE_FAULT_DIR) + "/MinidialFailsLate.so"
                                      : std::string(FAULT_GAU_DIR) + "/MinidialFailsLate.gau";
}

// A 4-bit DIB of one colour, `width` x `height`.
std::vector<uint8_t> plain_dib(int width, int height) {
    const std::size_t stride = ((static_cast<std::size_t>(width) * 4 + 31) / 32) * 4;
    std::vector<uint8_t> dib(40 + 16 * 4 + stride * static_cast<std::size_t>(height));
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) dib[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    dib[12] = 1;
    dib[14] = 4;
    return dib;
}

// Several watched gauges, each a copy of its module in a folder of the test's own.
class WatchTrialTest : public ::testing::TestWithParam<Backend> {
protected:
    WatchTrialTest() {
        if (GetParam() == Backend::native) {
            faceplates = (dir.path / "bitmaps").string();
            fs::create_directory(faceplates);
            write_native_faceplates(faceplates);
            dial_art = std::string(ART_FIXTURE_DIR) + "/minidial";
        }
    }
    std::string ext() const { return GetParam() == Backend::native ? ".so" : ".gau"; }
    std::string module(const char* name) const { return testing_support::module_path(GetParam(), name); }

    struct Watched {
        fs::path file;
        std::string bitmaps;
        // Wraps the module's bitmaps (a test's own picture in place of one of them).
        std::function<render::BitmapStore::Fetch(render::BitmapStore::Fetch)> fetch;
    };
    // `from`, copied to `name` in the test's folder.
    Watched watched(const std::string& name, const std::string& from, std::string bitmaps) {
        fs::path file = dir.path / (name + ext());
        put_file(file, file_bytes(from));
        return {file, std::move(bitmaps), {}};
    }
    void serve(std::vector<Watched> files) {
        std::vector<LoadedGauge> gauges;
        ServeOptions options = patient_limits();
        for (Watched& w : files) {
            auto load = [path = w.file.string(), bitmaps = w.bitmaps, wrap = w.fetch] {
                panel::LoadedGauge g = panel::load_gauge_file(path, bitmaps);
                if (wrap) g.fetch = wrap(g.fetch);
                return g;
            };
            gauges.push_back(load());
            options.watch.push_back({w.file.string(), load});
        }
        options.watch_lines = &terminal;
        live = std::make_unique<RunningServer>(std::move(gauges), std::move(options));
    }
    // Ticks until the log holds a line with `needle`; whether it came.
    bool tick_until_log(const std::string& needle) {
        return wait_until([&] {
            live->server->tick();
            return count_log(live->server->log(), needle) > 0;
        });
    }

    // A native build's own artwork, so that what its icons show is in its picture.
    std::string art(const char* folder) const {
        return GetParam() == Backend::native ? std::string(ART_FIXTURE_DIR) + "/" + folder : std::string();
    }

    std::ostringstream terminal;  // what serve prints on stderr for each reload
    TempDir dir;
    std::string faceplates, dial_art;  // a native build's bitmaps: stand-ins, and the dial's artwork
    std::unique_ptr<RunningServer> live;
};

// A rebuilt gauge that was switched on comes back on: the new build is given the session
// before its trial, so at the same tick (the clock paused) its picture is the old one's, not
// that of a gauge just installed. TESMORA's screen opens 36 ticks after ON. The reload is one
// line on the terminal too, saying what was given again.
TEST_P(WatchTrialTest, RebuiltGaugeThatWasOnStaysOnWithTheSamePicture) {
    struct Case {
        const char* module;
        const char* art;
        Point on;
        int ticks;  // run after ON
    };
    for (Case c : {Case{"Brevanolis", "brevanolis", kRadioOn, 3}, Case{"TESMORA", "tesmora", kXpdrOn, 40}}) {
        SCOPED_TRACE(c.module);
        terminal.str("");
        Watched w = watched(c.module, module(c.module), art(c.art));
        serve({w});
        PanelSession& session = live->server->session();
        const std::vector<uint8_t> off = session.pictures().frame_png(0);
        session.mouse().click(0, c.on.x, c.on.y);
        for (int i = 0; i < c.ticks; ++i) live->server->tick();
        session.clock().set_paused(true);
        const std::vector<uint8_t> on = session.pictures().frame_png(0);
        const uint64_t tick = session.state(0).tick;
        ASSERT_TRUE(on != off) << "ON changed nothing in the picture";

        put_file(w.file, file_bytes(module(c.module)));
        ASSERT_TRUE(tick_until_log("loaded again from")) << "the rebuilt module was never loaded; the log ends with "
                                                         << live->server->log().back().text;
        PanelState state = session.state(0);
        EXPECT_EQ(state.tick, tick);
        EXPECT_TRUE(state.gauges[0].failure.empty()) << state.gauges[0].failure;
        EXPECT_TRUE(session.pictures().frame_png(0) == on) << "the rebuilt gauge does not show what it showed before";
        std::string line = terminal.str();
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(line.rfind("gaugehost serve: panel " + std::string(c.module) + ": loaded again from " + w.file.string(), 0),
                  0u)
            << line;
        // The session's first frame, the click's draw and the ticks.
        EXPECT_NE(line.find("the session given again (" + std::to_string(2 + c.ticks) + " draw passes, 1 click or hold)"),
                  std::string::npos)
            << line;
        live.reset();
    }
}

// A build that no longer loads is one line on the terminal as in the log.
TEST_P(WatchTrialTest, FailedLoadIsOneLineOnTheTerminal) {
    Watched dial = watched("dial", module("Minidial"), dial_art);
    serve({dial});
    put_file(dial.file, "MZ no module");
    ASSERT_TRUE(tick_until_log("changed but stays as it was"));
    std::string line = terminal.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.rfind("gaugehost serve: error Minidial: " + dial.file.string() + " changed but stays as it was: ", 0), 0u)
        << line;
}

// The late-failing dial draws once, as the old one did; on its fourth frame it fails. The old
// dial, turned one step by a click so a fresh load would show otherwise, runs on as it was.
TEST_P(WatchTrialTest, ReplacementFailingOnALaterFrameLeavesTheOldGaugeAndItsPicture) {
    Watched dial = watched("dial", module("Minidial"), dial_art);
    serve({dial});
    PanelSession& session = live->server->session();
    session.mouse().click(0, 18, 20);
    live->server->tick();
    const std::vector<uint8_t> before = session.pictures().frame_png(0);
    ASSERT_EQ(session.state(0).gauges[0].texts.at(0).text, "1") << "the click did not turn the dial";

    put_file(dial.file, file_bytes(late_failing_module(GetParam())));
    ASSERT_TRUE(wait_until([&] {
        live->server->tick();
        std::vector<LogEntry> log = live->server->log();
        return count_log(log, "changed but stays as it was") + count_log(log, "loaded again from") > 0;
    })) << "the replacement was never tried";
    std::vector<LogEntry> log = live->server->log();
    EXPECT_EQ(count_log(log, "loaded again from"), 0) << "the late-failing replacement took the old dial's place";
    EXPECT_EQ(count_log(log, "changed but stays as it was"), 1);
    for (const LogEntry& e : log)
        if (e.text.find("changed but stays") != std::string::npos) {
            EXPECT_EQ(e.kind, "error");
            EXPECT_NE(e.text.find(dial.file.string()), std::string::npos) << e.text;
            EXPECT_NE(e.text.find("frame 4 of"), std::string::npos) << "the line does not say where it failed: " << e.text;
            EXPECT_NE(e.text.find("unterminated"), std::string::npos) << "the line does not say why: " << e.text;
        }

    // Past the frames the replacement would have failed on, the old dial draws as before.
    const uint64_t frames = session.state(0).gauges[0].frames;
    ASSERT_TRUE(wait_until([&] {
        live->server->tick();
        return session.state(0).gauges[0].frames > frames + limits::kTrialFrames;
    })) << "the old gauge stopped drawing frames";
    PanelState state = session.state(0);
    EXPECT_TRUE(state.gauges[0].failure.empty()) << state.gauges[0].failure;
    EXPECT_EQ(state.gauges[0].texts.at(0).text, "1") << "the old dial lost its position";
    EXPECT_EQ(state.layout, 0u);
    EXPECT_TRUE(session.pictures().frame_png(0) == before) << "the old dial's picture changed";
    EXPECT_EQ(count_log(live->server->log(), "loaded again from"), 0);
    EXPECT_EQ(count_log(live->server->log(), "stopped"), 0);
    EXPECT_FALSE(session.recording().status().stopped) << "a replacement that never took the place stopped the recording";
}

// A dial whose lamp picture takes nearly all the budget left stops on its fourth frame; its
// bitmaps go back to the budget, so a new build of the radio beside it still fits.
TEST_P(WatchTrialTest, StoppedGaugesBitmapsLeaveTheBudgetForAReplacementOfTheOther) {
    Watched radio = watched("radio", module("Brevanolis"), faceplates);
    Watched dial = watched("dial", late_failing_module(GetParam()), dial_art);
    // Left free once the lamp is decoded: less than the radio's faceplate alone.
    constexpr std::uint64_t kLeft = 64u << 10;
    constexpr int kWide = 16384;
    dial.fetch = [](render::BitmapStore::Fetch inner) -> render::BitmapStore::Fetch {
        return [inner](uint32_t id) -> std::optional<std::vector<uint8_t>> {
            if (id != 0x2000) return inner(id);  // the lamp, off
            std::uint64_t free = limits::kDecodedBitmapBytes - render::BitmapStore::bytes_held();
            return plain_dib(kWide, static_cast<int>((free - kLeft) / (kWide * 3)));
        };
    };
    serve({radio, dial});
    PanelSession& session = live->server->session();
    ASSERT_FALSE(session.pictures().frame_png(1).empty()) << "the dial drew no picture";
    ASSERT_LT(limits::kDecodedBitmapBytes - render::BitmapStore::bytes_held(), 418u * 366u * 3u)
        << "the dial's lamp did not take the budget";

    ASSERT_TRUE(tick_until_log("stopped:")) << "the late-failing dial never stopped";
    EXPECT_FALSE(session.state(0).gauges[1].failure.empty());
    EXPECT_FALSE(session.pictures().frame_png(1).empty()) << "the stopped dial lost its last picture";

    put_file(radio.file, file_bytes(module("Brevanolis")));
    ASSERT_TRUE(wait_until([&] {
        live->server->tick();
        std::vector<LogEntry> log = live->server->log();
        return count_log(log, "loaded again from") + count_log(log, "changed but stays") > 0;
    })) << "the new build of the radio was never tried";
    std::vector<LogEntry> log = live->server->log();
    EXPECT_EQ(count_log(log, "changed but stays"), 0) << log.back().text;
    EXPECT_EQ(count_log(log, "loaded again from " + radio.file.string()), 1);
    EXPECT_TRUE(session.state(0).gauges[0].failure.empty()) << session.state(0).gauges[0].failure;
}

INSTANTIATE_TEST_SUITE_P(Backends, WatchTrialTest, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

// `serve --watch --panel`: a module of the window rebuilt comes back in its place with its gauge
// still on (the same picture at the same tick), and the reload is one line on the terminal.
TEST_P(WatchTrialTest, RebuiltModuleOfAPanelWindowStaysOnInItsPlace) {
    fs::path gauges = dir.path / "gauges";
    fs::create_directories(gauges);
    fs::path unit = gauges / ("TESMORA" + ext());
    put_file(unit, file_bytes(module("TESMORA")));
    if (GetParam() == Backend::native) fs::copy(art("tesmora"), gauges / "TESMORA");
    fs::path cfg = dir.path / "panel" / "panel.cfg";
    fs::create_directories(cfg.parent_path());
    // At its own size, 10 and 20 pixels in: a window pixel is the gauge's plus that.
    std::ofstream(cfg) << "[Window00]\nsize_mm=440,210\ngauge00=TESMORA!TESMORA, 10, 20, 418, 180\n";
    ServedPanel panel = load_panel(cfg.string(), std::nullopt, gauges.string());
    ServeOptions options = patient_limits();
    options.watch = watch_window_modules(panel.gauges);
    options.watch_lines = &terminal;
    live = std::make_unique<RunningServer>(std::move(panel.gauges), std::move(options));
    PanelSession& session = live->server->session();

    const std::vector<uint8_t> off = session.pictures().frame_png(0);
    ASSERT_GE(session.mouse().click(0, 10 + kXpdrOn.x, 20 + kXpdrOn.y).area, 0) << "ON not reached in window pixels";
    for (int i = 0; i < 40; ++i) live->server->tick();
    session.clock().set_paused(true);
    const std::vector<uint8_t> on = session.pictures().frame_png(0);
    ASSERT_TRUE(on != off) << "ON changed nothing in the picture";

    put_file(unit, file_bytes(module("TESMORA")));
    ASSERT_TRUE(tick_until_log("loaded again from")) << live->server->log().back().text;
    PanelState state = session.state(0);
    EXPECT_EQ(state.gauges[0].line, "gauge00");
    ASSERT_TRUE(state.gauges[0].place);
    const render::Rect& place = *state.gauges[0].place;
    EXPECT_EQ(std::vector<int>({place.x, place.y, place.width, place.height}), std::vector<int>({10, 20, 418, 180}))
        << "the gauge left its place";
    EXPECT_EQ(state.layout, 0u);
    EXPECT_TRUE(session.pictures().frame_png(0) == on) << "the rebuilt unit does not show what it showed before";
    std::string line = terminal.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.rfind("gaugehost serve: panel gauge00 TESMORA: loaded again from ", 0), 0u) << line;
}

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
    EXPECT_TRUE(watch.look(t + 4 * every).empty()) << "told of a file the first look saw gone";
    changes = watch.look(t + 5 * every);
    ASSERT_EQ(changes.size(), 1u) << "a file taken away was not told";
    EXPECT_TRUE(changes[0].gone);
    EXPECT_FALSE(changes[0].fresh.has_value()) << "a file taken away was loaded";
    EXPECT_TRUE(watch.look(t + 6 * every).empty()) << "told twice of a file taken away";
    EXPECT_EQ(loads, 1);
    // Back as it was (renamed back): loaded as a new build.
    put_file(file, "two, longer");
    EXPECT_TRUE(watch.look(t + 7 * every).empty());
    changes = watch.look(t + 8 * every);
    ASSERT_EQ(changes.size(), 1u) << "a file that came back was not loaded";
    EXPECT_FALSE(changes[0].gone);
    EXPECT_EQ(loads, 2);
}

// With inotify an idle watch looks at no file; a change in the folder makes it look until the
// file held still, and then it rests again. Without it (or told not to) every look looks, and a
// changed file is loaded on the same looks.
TEST(ModuleWatch, AnIdleWatchLooksAtNoFileUntilItsFolderChanges) {
    for (bool notify : {true, false}) {
        SCOPED_TRACE(notify ? "inotify" : "polling");
        TempDir dir;
        fs::path file = dir.path / "m.gau";
        put_file(file, "one");
        int loads = 0;
        ModuleWatch watch({{file.string(), [&] {
                                ++loads;
                                return panel::LoadedGauge{};
                            }}},
                          notify);
        ASSERT_EQ(watch.notified(), notify) << "inotify is not available here";
        using clock = std::chrono::steady_clock;
        const auto every = std::chrono::milliseconds(limits::kWatchEveryMs);
        clock::time_point t = clock::now();
        int n = 0;
        for (; n < 10; ++n) EXPECT_TRUE(watch.look(t + n * every).empty());
        EXPECT_EQ(watch.file_looks(), notify ? 0u : 10u) << "an idle watch looked at its file";
        put_file(dir.path / "other.txt", "a file beside it");  // the folder changed, the module did not
        EXPECT_TRUE(watch.look(t + n++ * every).empty());
        put_file(file, "two, longer");
        EXPECT_TRUE(watch.look(t + n++ * every).empty()) << "loaded a file the first look saw changed";
        EXPECT_EQ(watch.look(t + n++ * every).size(), 1u) << "a changed file that held still was not loaded";
        EXPECT_EQ(loads, 1);
        const uint64_t looks = watch.file_looks();
        for (int idle = 0; idle < 10; ++idle) EXPECT_TRUE(watch.look(t + n++ * every).empty());
        EXPECT_EQ(watch.file_looks() - looks, notify ? 0u : 10u) << "the watch did not rest after the load";
    }
}

// A watched folder renamed away ends what inotify can tell: the watch looks on every look
// from then on, and still sees the file come back.
TEST(ModuleWatch, AFolderGoneTurnsTheWatchToLookingEveryTime) {
    TempDir dir;
    fs::create_directory(dir.path / "build");
    fs::path file = dir.path / "build" / "m.gau";
    put_file(file, "one");
    int loads = 0;
    ModuleWatch watch({{file.string(), [&] {
                            ++loads;
                            return panel::LoadedGauge{};
                        }}});
    ASSERT_TRUE(watch.notified());
    using clock = std::chrono::steady_clock;
    const auto every = std::chrono::milliseconds(limits::kWatchEveryMs);
    clock::time_point t = clock::now();
    fs::rename(dir.path / "build", dir.path / "old");
    watch.look(t);
    watch.look(t + every);
    EXPECT_FALSE(watch.notified()) << "the watch went on trusting a folder that is gone";
    fs::create_directory(dir.path / "build");
    put_file(file, "two, longer");
    bool loaded = false;
    for (int n = 2; n < 6 && !loaded; ++n)
        for (const ModuleWatch::Change& c : watch.look(t + n * every)) loaded = loaded || c.fresh.has_value();
    EXPECT_TRUE(loaded) << "the file in the new folder was never loaded";
    EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace host::serve
