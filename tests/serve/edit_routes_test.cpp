// `serve --panel FILE --edit` over HTTP, on both backends: the window's lines as the page gets
// them, a save written into the file as minimal edits with the old file kept beside it, and
// every refusal leaving the file and its folder as they were: another version of the file, a
// file changed on disk, a line or module that is not there, numbers past their bounds, fields
// the save does not take, another site's page. Without --edit the routes are not there.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "host/limits.h"
#include "host/serve/serve_command.h"
#include "tests/serve/serve_fixture.h"
#include "tests/support/backends.h"

namespace host::serve {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Backend;

// A real panel's habits: CRLF, comments, a tab, an unknown key, TESMORA by its width alone.
const std::string kPanel =
    "// Test stack\r\n"
    "[Window00]\r\n"
    "size_mm=640,480\r\n"
    "gauge00=Brevanolis!Brevanolis, 4, 8\t; native size\r\n"
    "gauge01=TESMORA!TESMORA, 428, 12, 204   // 204 x 88\r\n"
    "my_key=kept\r\n";

// Binary mode keeps the CRLF line ends as they are, so comparisons are byte for byte. A file that
// cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each module as the backend builds it: the real .gau, or the native .so with its faces.
fs::path gauges_folder(const fs::path& dir, Backend backend) {
    // The module itself is a symlink at the top of the folder, and the subfolder of the same name
    // holds the faceplates the native build needs.
    fs::path gauges = dir / "gauges";
    for (const char* name : {"Brevanolis", "TESMORA"}) {
        std::string module = testing_support::module_path(backend, name);
        fs::create_directories(gauges / name);
        fs::create_symlink(module, gauges / fs::path(module).filename());
        if (backend == Backend::native) serve_tests::write_native_faceplates((gauges / name).string());
    }
    return gauges;
}

class EditRoutes : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal. Each test gets a folder of its own.
        char name[] = "/tmp/serve-edit-XXXXXX";
        dir = mkdtemp(name);
        gauges = gauges_folder(dir, GetParam());
        fs::create_directories(dir / "panel");
        cfg = dir / "panel" / "panel.cfg";
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before start() loads it.
        std::ofstream(cfg, std::ios::binary) << kPanel;
    }
    void TearDown() override {
        // The order matters: the client lets go of its connection, stop() makes run() return, and
        // only then can the join finish. A std::thread destroyed while joinable would end the
        // process. The folder goes last, when the server no longer uses it.
        client.reset();
        if (server) server->stop();
        if (thread.joinable()) thread.join();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void start(bool edit) {
        ServedPanel panel = load_panel(cfg.string(), std::nullopt, gauges.string());
        ServeOptions options;
        // Port 0 lets the system pick a free one, which bind() returns. With no tick thread the
        // server ticks only when a test calls tick().
        options.port = 0;
        options.tick_thread = false;
        // The edit source gets the text the file was written with, which later saves are compared
        // against. Left unset, the edit routes are not there.
        if (edit) options.edit = EditSource{cfg.string(), panel.number, panel.gauges_dir, kPanel};
        server = std::make_unique<PanelServer>(std::move(panel.gauges), options, std::move(panel.window));
        // Binding comes before the thread starts, so the port is known to the client. The wait
        // below holds requests back until the server runs.
        port = server->bind();
        thread = std::thread([this] { server->run(); });
        ASSERT_TRUE(serve_tests::wait_until([&] { return server->running(); }));
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(serve_tests::kPatience);
    }
    json edit_info() {
        auto r = client->Get("/api/edit");
        EXPECT_TRUE(r && r->status == 200);
        // EXPECT does not stop the test, so the result is checked again here; without an answer
        // the caller gets an empty object.
        return r ? json::parse(r->body) : json{};
    }
    httplib::Result save(const json& body, const httplib::Headers& headers = {}) {
        return client->Post("/api/edit/save", headers, body.dump(), "application/json");
    }
    // The folder as the test wrote it: the file unchanged, no backup.
    void untouched() {
        EXPECT_EQ(read_all(cfg), kPanel);
        EXPECT_FALSE(fs::exists(cfg.string() + ".bak"));
        EXPECT_FALSE(server->reload_wanted());
    }

    fs::path dir, gauges, cfg;
    std::unique_ptr<PanelServer> server;
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
    int port = 0;
};

TEST_P(EditRoutes, AreNotThereWithoutEdit) {
    start(false);
    auto window = client->Get("/api/window");
    ASSERT_TRUE(window);
    EXPECT_EQ(json::parse(window->body)["edit"], false);
    auto info = client->Get("/api/edit");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 404);
    // The version is wrong as well, so a route that was there would refuse it with another status;
    // 404 shows that there is no route.
    auto saved = save(json{{"version", "x"}});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 404) << saved->body;
    EXPECT_EQ(read_all(cfg), kPanel);
}

TEST_P(EditRoutes, ListTheLinesWithTheirPlacesAndTheModulesToAdd) {
    start(true);
    auto window = client->Get("/api/window");
    ASSERT_TRUE(window);
    EXPECT_EQ(json::parse(window->body)["edit"], true) << "the page learns of the layout mode there";
    json info = edit_info();
    EXPECT_EQ(info["file"], "panel.cfg");
    EXPECT_EQ(info["modules"], json({"Brevanolis", "TESMORA"}));
    // Asserted, not expected, because the next line indexes the second entry.
    ASSERT_EQ(info["lines"].size(), 2u);
    const json& tesmora = info["lines"][1];
    EXPECT_EQ(tesmora["key"], "gauge01");
    EXPECT_EQ(tesmora["module"], "TESMORA!TESMORA");
    EXPECT_EQ(tesmora["width"], 204);
    // The file gives this line only a width, so its height is null here. The place still has one,
    // worked out from the native size: 204 * 180 / 418 = 87.8, rounded to 88.
    EXPECT_TRUE(tesmora["height"].is_null());
    EXPECT_EQ(tesmora["gauge"], 1);
    EXPECT_EQ(tesmora["place"], json({{"x", 428}, {"y", 12}, {"width", 204}, {"height", 88}}));
    EXPECT_EQ(tesmora["native"], json({{"width", 418}, {"height", 180}}));
}

TEST_P(EditRoutes, SaveWritesOnlyTheNumbersKeepsTheOldFileAndAsksForTheReload) {
    start(true);
    json body = {{"version", edit_info()["version"]},
                 {"changed",
                  {{{"key", "gauge00"}, {"x", 30}, {"y", 8}, {"width", 418}, {"height", 366}},
                   // The aspect holds: the width alone says it.
                   {{"key", "GAUGE01"}, {"x", 428}, {"y", 12}, {"width", 264}, {"height", 114}}}},
                 {"removed", json::array()},
                 {"added", {{{"module", "TESMORA"}, {"gauge", "TESMORA"}, {"x", 0}, {"y", 300}}}}};
    auto r = save(body);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(json::parse(r->body)["backup"], "panel.cfg.bak");
    // Only numbers change in the old lines: the tab, the comments, the CRLF ends and the unknown
    // key stay. The added gauge takes the next number, 02, and goes right after the last gauge
    // line; sent without a size, it gets none.
    EXPECT_EQ(read_all(cfg),
              "// Test stack\r\n"
              "[Window00]\r\n"
              "size_mm=640,480\r\n"
              "gauge00=Brevanolis!Brevanolis, 30, 8\t; native size\r\n"
              "gauge01=TESMORA!TESMORA, 428, 12, 264   // 204 x 88\r\n"
              "gauge02=TESMORA!TESMORA, 0, 300\r\n"
              "my_key=kept\r\n");
    EXPECT_EQ(read_all(cfg.string() + ".bak"), kPanel);
    EXPECT_TRUE(server->reload_wanted());
    // The answer went out; a few ticks on, the server stops for the window to be loaded again.
    EXPECT_TRUE(serve_tests::wait_until([&] {
        server->tick();
        return !server->running();
    }));
}

TEST_P(EditRoutes, ReloadIsAskedForWithoutASave) {
    start(true);
    // The reload has its own route, and the file's text plays no part in it: it is the same
    // afterwards.
    auto r = client->Post("/api/edit/reload", "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_TRUE(server->reload_wanted());
    EXPECT_EQ(read_all(cfg), kPanel);
}

struct Refused {
    const char* name;
    json body;  // "version" is put in when absent
    int status;
    const char* says;
};

// Builds a save that changes gauge00 and would be accepted as it stands; the fields in numbers
// replace or add to it, so a case differs in one thing. move({}) passes null, which update() would
// throw on, hence the check for an object.
json move(json numbers) {
    json item = {{"key", "gauge00"}, {"x", 1}, {"y", 2}, {"width", 418}, {"height", 366}};
    if (numbers.is_object()) item.update(numbers);
    return json{{"changed", json::array({item})}};
}

// The first value outside the range; the bound itself is accepted in
// TakesNumbersAndNamesAtTheirBounds.
const int kPast = limits::kEditCoordinate + 1;

// 409 is for a save made from another version, 400 for one whose content is wrong. Note the three
// kinds of bad number: 2.5 and the string "12" are not integers, while 1e300 is whole but far past
// an int and must be answered as outside the range.
const Refused kRefused[] = {
    {"AnotherVersion", json{{"version", "0000000000000000"}}, 409, "another version of panel.cfg"},
    {"NoSuchLine", move({{"key", "gauge07"}}), 400, "no gauge line 'gauge07' in [Window00]"},
    {"CoordinatePastItsBound", move({{"x", kPast}}), 400, "field \"x\" is outside"},
    {"SizeBelowOne", move({{"width", 0}}), 400, "field \"width\" is outside 1 to"},
    {"NotAWholeNumber", move({{"y", 2.5}}), 400, "field \"y\" must be an integer"},
    {"UnknownFieldInALine", move({{"path", "/etc/passwd"}}), 400, "unknown field \"path\" in a changed line"},
    {"UnknownFieldInTheSave", json{{"file", "/etc/passwd"}}, 400, "unknown field \"file\" in the save"},
    {"ModuleNotInTheFolder",
     json{{"added", {{{"module", "../evil"}, {"gauge", "x"}, {"x", 0}, {"y", 0}}}}}, 400, "no module '../evil'"},
    {"GaugeNameWithAComma",
     json{{"added", {{{"module", "TESMORA"}, {"gauge", "A,B"}, {"x", 0}, {"y", 0}}}}}, 400, "holds a character"},
    {"LineNamedTwice", json{{"changed", move({})["changed"]}, {"removed", {"gauge00"}}}, 400, "named twice"},
    {"RemovedNotAName", json{{"removed", {7}}}, 400, "must list gauge line names"},
    {"FarPastTheBound", move({{"x", 1e300}}), 400, "field \"x\" is outside"},
    {"NotANumber", move({{"x", "12"}}), 400, "field \"x\" must be an integer"},
    {"GaugeNamePastItsBound",
     json{{"added", {{{"module", "TESMORA"}, {"gauge", std::string(limits::kEditNameBytes + 1, 'G')}, {"x", 0}, {"y", 0}}}}},
     400, "must be 1 to 64 bytes"},
};

TEST_P(EditRoutes, RefusesEachBadSaveLeavingTheFileAlone) {
    start(true);
    // One version serves the whole loop: a refused save changes nothing, so it stays the current
    // one for the next case.
    std::string version = edit_info()["version"];
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.name);
        json body = c.body;
        // AnotherVersion brings its own version; the other cases get the right one, so that they
        // are refused for their own fault and not for the version.
        if (!body.contains("version")) body["version"] = version;
        auto r = save(body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        EXPECT_NE(r->body.find(c.says), std::string::npos) << r->body;
        untouched();
    }
}

TEST_P(EditRoutes, RefusesAtTheBoundOfLinesAndItsOneMore) {
    start(true);
    json added = json::array();
    // The file already has two gauge lines. The loop adds kWindowGaugeLines - 1 more, which makes
    // the total one past the bound.
    for (std::size_t i = 0; i + 2 < limits::kWindowGaugeLines + 1; ++i)
        added.push_back({{"module", "TESMORA"}, {"gauge", "T"}, {"x", 0}, {"y", 0}});
    auto r = save(json{{"version", edit_info()["version"]}, {"added", added}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_NE(r->body.find("holds more than " + std::to_string(limits::kWindowGaugeLines - 2)), std::string::npos)
        << r->body;
    untouched();
    // One fewer brings the total to exactly the bound, and the same save is accepted. The refusal
    // before it left the version as it was.
    added.erase(added.size() - 1);
    r = save(json{{"version", edit_info()["version"]}, {"added", added}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
}

TEST_P(EditRoutes, TakesNumbersAndNamesAtTheirBounds) {
    start(true);
    const int c = limits::kEditCoordinate, side = limits::kPanelSidePixels;
    const std::string name(limits::kEditNameBytes, 'G');
    // Both ends of each range in one save: coordinates at minus and plus the bound, sizes at 1 and
    // at the longest side. 4096x1 is far from the native aspect, so the line must carry both width
    // and height.
    json body = move({{"x", -c}, {"y", c}, {"width", side}, {"height", 1}});
    body["version"] = edit_info()["version"];
    body["added"] = {{{"module", "TESMORA"}, {"gauge", name}, {"x", c}, {"y", -c}, {"width", 1}, {"height", side}}};
    auto r = save(body);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    std::string text = read_all(cfg);
    EXPECT_NE(text.find("gauge00=Brevanolis!Brevanolis, -4096, 4096, 4096, 1\t; native size\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("gauge02=TESMORA!" + name + ", 4096, -4096, 1, 4096\r\n"), std::string::npos) << text;
}

TEST_P(EditRoutes, ListAtMostTheBoundOfModules) {
    // Files named as modules past the bound: the list stops at it, in name order.
    for (std::size_t i = 0; i <= limits::kEditModules; ++i) {
        // The numbers are padded to four digits, so name order is also number order. With one file
        // more than the bound and the two real modules, the folder holds three names too many.
        char stem[16];
        std::snprintf(stem, sizeof stem, "Z%04zu.so", i);
        std::ofstream(gauges / stem) << "";
    }
    start(true);
    json modules = edit_info()["modules"];
    ASSERT_EQ(modules.size(), limits::kEditModules);
    EXPECT_EQ(modules[0], "Brevanolis");
    // Brevanolis and TESMORA sort before the Z names, so index 2 is the first of the made files.
    // Empty files are enough to be listed.
    EXPECT_EQ(modules[2], "Z0000");
}

TEST_P(EditRoutes, TakeASaveBodyUpToItsBound) {
    start(true);
    json body = {{"version", edit_info()["version"]}, {"pad", ""}};
    // Measured with an empty pad. Each p adds exactly one byte to the dumped text, so the body
    // comes out at the bound, which the assertion below confirms.
    std::size_t room = limits::kEditBodyBytes - body.dump().size();
    body["pad"] = std::string(room, 'p');
    ASSERT_EQ(body.dump().size(), limits::kEditBodyBytes);
    auto at = save(body);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->status, 400) << "read whole, then refused for its field";
    EXPECT_NE(at->body.find("unknown field \"pad\""), std::string::npos) << at->body;
    body["pad"] = std::string(room + 1, 'p');
    auto past = save(body);
    ASSERT_TRUE(past);
    // One byte more is refused for its length with 413, before its fields matter.
    EXPECT_EQ(past->status, 413);
    untouched();
}

TEST_P(EditRoutes, RefusesAFileChangedOnDiskSinceItWasRead) {
    start(true);
    const std::string theirs = kPanel + "; a line someone added\r\n";
    std::ofstream(cfg, std::ios::binary) << theirs;
    json body = move({});
    // The save names the version the server holds, so it is not refused as another version; the
    // 409 comes from the file on disk no longer matching the text that was read.
    body["version"] = edit_info()["version"];
    auto r = save(body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409) << r->body;
    EXPECT_NE(r->body.find("changed on disk since it was read; reload"), std::string::npos) << r->body;
    // The other writer's text must survive, and no backup may appear, since nothing was replaced.
    EXPECT_EQ(read_all(cfg), theirs);
    EXPECT_FALSE(fs::exists(cfg.string() + ".bak"));
}

TEST_P(EditRoutes, RefusesAnotherSitesPage) {
    start(true);
    json body = move({});
    body["version"] = edit_info()["version"];
    // The body and version are good, so the foreign Origin alone causes the 403.
    auto r = save(body, {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << r->body;
    // A browser sends a text/plain post to another site without asking that site first, which it
    // would do for JSON. This one has no Origin header, so the content type alone has to refuse
    // it.
    auto plain = client->Post("/api/edit/save", body.dump(), "text/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 415) << plain->body;
    untouched();
}

INSTANTIATE_TEST_SUITE_P(Backends, EditRoutes, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace host::serve
