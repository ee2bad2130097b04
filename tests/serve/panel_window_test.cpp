// `serve --panel`: a panel.cfg window served with its gauges in their places, on both backends.
// Each gauge's picture has its place's size with pure black transparent; clicks come in window
// pixels and reach the gauge's own mouse areas exactly at their edges; a line whose gauge cannot
// be had is a placeholder in the background; a window with errors, or options that do not go
// with --panel, are refused as `render --panel` refuses them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "host/cli/command_line.h"
#include "host/render/module_bitmaps.h"
#include "host/serve/serve_command.h"
#include "tesmora/bitmap_ids.h"
#include "tests/serve/page_pictures.h"
#include "tests/serve/serve_fixture.h"
#include "tests/support/backends.h"

namespace host::serve {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Backend;

// The native TESMORA's face: grey, pure black in kHole (its own pixels), 418 x 180.
constexpr int kFaceWidth = 418, kFaceHeight = 180;
// Covers x 0 to 59 and y 0 to 39 of the face, in the gauge's own pixels before scaling.
const render::Rect kHole{0, 0, 60, 40};
// Not black, so it must stay opaque, and below 128, so it fits a char of either sign.
constexpr uint8_t kGrey = 120;

// A folder of its own for each test, removed together with its contents when the object goes.
struct Scratch {
    fs::path path;
    Scratch() {
        // A writable array and not a literal pointer, because mkdtemp puts the chosen name in
        // place of the X's.
        char name[] = "/tmp/serve-panel-XXXXXX";
        path = mkdtemp(name);
    }
    ~Scratch() {
        // The overload with an error code does not throw for a failed removal, which matters in a
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Creates the missing parent folders first. The stream is a temporary that closes at the end of
// its statement, so the text is in the file before the caller goes on; binary mode keeps line ends
// and BMP bytes as given.
void write_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A 24 bpp bottom-up BMP file of the face.
std::string face_bmp() {
    // BMP rows are padded to a multiple of four bytes: 418 * 3 = 1254, rounded up to 1256.
    std::size_t stride = (kFaceWidth * 3 + 3) & ~std::size_t{3};
    // 54 bytes of headers (14 + 40) and then the rows, 54 + 1256 * 180 = 226134 in all. Header
    // fields not set below stay zero, which among other things means uncompressed pixels.
    std::string file(54 + stride * kFaceHeight, '\0');
    // Copies bytes because offsets such as 2 and 10 are not aligned for a 32-bit store. The number
    // goes out in the machine's byte order, and BMP wants little-endian.
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    // Where the pixels begin, followed by the size of the info header, the width and the height. A
    // positive height means that the bottom row comes first.
    put32(10, 54);
    put32(14, 40);
    put32(18, kFaceWidth);
    put32(22, kFaceHeight);
    // One colour plane, then 24 bits per pixel; both are 16-bit fields whose high byte stays zero.
    file[26] = 1;
    file[28] = 24;
    for (int row = 0; row < kFaceHeight; ++row)
        for (int x = 0; x < kFaceWidth; ++x) {
            // File row 0 is the bottom of the face, y 179, so the hole's rows y 0 to 39 end up as
            // the last 40 rows of the file.
            int y = kFaceHeight - 1 - row;
            char v = kHole.contains(x, y) ? 0 : static_cast<char>(kGrey);
            std::size_t at = 54 + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * 3;
            // Blue, green and red get the same value, so their order in the file does not matter
            // here.
            file[at] = file[at + 1] = file[at + 2] = v;
        }
    return file;
}

// A gauges folder holding TESMORA as the backend builds it: the real .gau, or the native .so
// with its face in TESMORA/<id>.bmp.
fs::path gauges_folder(const fs::path& dir, Backend backend) {
    fs::path gauges = dir / "gauges";
    fs::create_directories(gauges);
    std::string module = testing_support::module_path(backend, "TESMORA");
    // The link keeps the module's file name, because the panel's loader looks for a gauge by its
    // module name in this folder.
    fs::create_symlink(module, gauges / fs::path(module).filename());
    // Only the native build needs its face supplied as a file; write_text creates the TESMORA
    // folder for it on the way.
    if (backend == Backend::native)
        write_text(host::render::bitmap_file((gauges / "TESMORA").string(), tesmora::bitmap::faceplate), face_bmp());
    return gauges;
}

// Shrunk to 297 x 133, and grown to 655 wide keeping the aspect ratio (282 high, past the
// window's bottom edge).
constexpr const char* kPanel =
    "[Window Titles]\nWindow00=Test stack\n\n[Window00]\nsize_mm=640,380\n"
    "gauge00=TESMORA!TESMORA, 13, 7, 297, 133\n"
    "gauge01=TESMORA!TESMORA, 5, 150, 655\n";
// The places expected from kPanel. The second line gives no height, so it follows from the face:
// 655 * 180 / 418 = 282.06, taken as 282. That place ends at y 432 and x 660, beyond the 640 x 380
// window.
const render::Rect kPlaces[] = {{13, 7, 297, 133}, {5, 150, 655, 282}};

using serve_tests::Rgba;

Rgba decode(const std::string& png_bytes) {
    return serve_tests::decode_png(std::vector<uint8_t>(png_bytes.begin(), png_bytes.end()));
}

// Serves the two-gauge window over real HTTP from a thread of its own, while ticks and press times
// stay in the test's hands. Runs once for each backend.
class PanelWindowServed : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::emulated) {
            // A missing module fails the test instead of skipping it, so an incomplete build
            // cannot pass unnoticed.
            ASSERT_TRUE(fs::exists(testing_support::module_path(Backend::emulated, "TESMORA"))) << "TESMORA.gau not built";
        }
        fs::path gauges = gauges_folder(dir.path, GetParam());
        write_text(dir.path / "panel" / "panel.cfg", kPanel);
        // No window number is given; the tests then expect [Window00].
        ServedPanel panel = load_panel((dir.path / "panel" / "panel.cfg").string(), std::nullopt, gauges.string());
        EXPECT_TRUE(panel.warnings.empty());
        // Copied out before the gauges are moved into the server, so the tests can work out the
        // pixel mapping for themselves.
        placements = {*panel.gauges.at(0).placement, *panel.gauges.at(1).placement};
        ServeOptions options;
        // Port 0 lets the system choose a free port, which bind() returns. With the tick thread
        // off, time advances only when a test calls server->tick().
        options.port = 0;
        options.tick_thread = false;
        server = std::make_unique<PanelServer>(std::move(panel.gauges), options, std::move(panel.window));
        // Binding comes before the thread starts, so the port is known here for the client.
        int port = server->bind();
        thread = std::thread([this] { server->run(); });
        // Waits until the server answers for itself as running. If this assertion fails, the test
        // body is skipped but TearDown still runs, with the client not yet made.
        ASSERT_TRUE(serve_tests::wait_until([&] { return server->running(); })) << "the server never started";
        server->session().mouse().set_clock(presses.clock());
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(serve_tests::kPatience);
    }
    // stop() makes run() return so that the join can end; destroying a thread that is still
    // joinable would end the whole program. The checks allow for a SetUp that broke off before the
    // server or its thread existed.
    void TearDown() override {
        client.reset();
        if (server) server->stop();
        if (thread.joinable()) thread.join();
    }

    json get_json(const char* path) {
        auto r = client->Get(path);
        EXPECT_TRUE(r && r->status == 200) << path;
        // Parsing with exceptions off turns a body that is not JSON into a discarded value, so a
        // bad reply shows up as failed checks and not as a crash.
        return r ? json::parse(r->body, nullptr, false) : json{};
    }
    std::string get_png(const std::string& path) {
        auto r = client->Get(path.c_str());
        EXPECT_TRUE(r && r->status == 200) << path;
        EXPECT_EQ(r ? r->get_header_value("Content-Type") : "", "image/png");
        return r ? r->body : "";
    }
    // A click at window pixel (x, y) of a gauge, a tick's time after the one before: the reply.
    httplib::Result click(int gauge, int x, int y) {
        // A fresh allowance for each click: a test that sends dozens in a row would otherwise see
        // most of them dropped.
        presses.next_tick();
        auto r = client->Post("/api/mouse", json{{"gauge", gauge}, {"x", x}, {"y", y}, {"action", "click"}}.dump(),
                              "application/json");
        // Only a 200 reply is read as JSON. Other replies are left to the caller, who gets the
        // whole result.
        if (r && r->status == 200) {
            EXPECT_FALSE(json::parse(r->body)["dropped"].get<bool>()) << x << "," << y;
        }
        return r;
    }

    // Members are destroyed from the last to the first. The folder and the press clock therefore
    // outlive the server, whose modules come from the one and whose mouse uses the other.
    Scratch dir;
    serve_tests::ManualClock presses;
    std::vector<panel::Placement> placements;
    std::unique_ptr<PanelServer> server;
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
};

// Checks the window's background and then, for each gauge, what the state says about its place and
// what its picture looks like pixel by pixel.
TEST_P(PanelWindowServed, ItsBackgroundAtItsSizeAndEachGaugeScaledToItsPlaceWithBlackTransparent) {
    json window = get_json("/api/window")["window"];
    // The name joins the section with its title from [Window Titles].
    EXPECT_EQ(window["name"], "[Window00] Test stack");
    EXPECT_EQ(window["width"], 640);
    EXPECT_EQ(window["height"], 380);
    Rgba background = decode(get_png("/api/window.png"));
    EXPECT_EQ(background.width, 640);
    EXPECT_EQ(background.height, 380);

    json s = get_json("/api/state");
    ASSERT_EQ(s["gauges"].size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("gauge0" + std::to_string(i));
        const json& g = s["gauges"][i];
        const render::Rect& place = kPlaces[i];
        EXPECT_EQ(g["line"], "gauge0" + std::to_string(i));
        EXPECT_EQ(g["label"], "gauge0" + std::to_string(i) + " TESMORA");
        EXPECT_EQ(g["place"], json({{"x", place.x}, {"y", place.y}, {"width", place.width}, {"height", place.height}}));
        EXPECT_EQ(g["width"], kFaceWidth);  // the gauge's own size stays what it is
        Rgba picture = decode(get_png("/api/frame/" + std::to_string(i) + ".png"));
        // Fatal on a wrong size, since the loops below index by the picture's own size and compare
        // it with the place's mapping.
        ASSERT_EQ(picture.width, place.width);
        ASSERT_EQ(picture.height, place.height);
        int transparent = 0, opaque = 0, mixed = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.at(x, y);
                bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                // Counts pixels that are neither fully opaque nor transparent black, such as grey
                // at half alpha. Scaling must not blend the edge between the face and its
                // transparent parts.
                mixed += !(p[3] == 0 && black) && p[3] != 255;
                // Opaque black is wrong too, because pure black should have become transparent.
                mixed += p[3] == 255 && black;
                (p[3] == 0 ? transparent : opaque)++;
            }
        EXPECT_EQ(mixed, 0) << "pixels neither transparent black nor opaque colour";
        // The hole is 60 * 40 of 418 * 180 pixels, about 3 percent, so the larger part of the
        // picture has to stay opaque.
        EXPECT_GT(opaque, picture.width * picture.height / 2);
        // Only the native face is known pixel by pixel, since this file wrote it.
        if (GetParam() == Backend::native) {
            // The hole's scaled image is see-through, the face beside it grey, pixel for pixel
            // where the pixel-centre rule puts them.
            int hole = 0, face = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    // Picture pixels count from the place's corner and to_gauge wants window
                    // pixels, so the corner is added. The result is the gauge pixel that this
                    // picture pixel has to show.
                    auto at = placements[i].to_gauge(place.x + x, place.y + y);
                    ASSERT_TRUE(at);
                    if (kHole.contains(at->x, at->y)) {
                        EXPECT_EQ(picture.at(x, y)[3], 0) << x << "," << y;
                        ++hole;
                    } else if (at->x > 250 && at->y > 150) {  // face with nothing drawn on it
                        EXPECT_EQ(picture.at(x, y)[0], kGrey) << x << "," << y;
                        EXPECT_EQ(picture.at(x, y)[3], 255) << x << "," << y;
                        ++face;
                    }
                }
            // Makes sure that the checks inside the loops really ran. In the first place the hole
            // covers about 43 by 30 pixels, well above 100.
            EXPECT_GT(hole, 100);
            EXPECT_GT(face, 100);
        } else {
            EXPECT_GT(transparent + opaque, 0);
        }
    }
}

// Every area the state places in window pixels: its corners click it, one pixel beyond does
// not; the gauge pixel each corner reaches, by the pixel-centre rule, lies in the area.
TEST_P(PanelWindowServed, ClicksInWindowPixelsLandInTheScaledAreaAtItsCornersAndNotOneBeyond) {
    json s = get_json("/api/state");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("gauge0" + std::to_string(i));
        const render::Rect& place = kPlaces[i];
        int checked = 0;
        for (const json& a : s["gauges"][i]["areas"]) {
            int index = a["index"];
            // The area in the gauge's own pixels; r below is the same area in window pixels.
            render::Rect own{a["x"], a["y"], a["width"], a["height"]};
            // A small area can shrink to nothing when scaled down. That is reported as a failure,
            // and the loop goes on with the next one.
            if (a["place"].is_null()) {
                ADD_FAILURE() << "area " << index << " has no window pixels at this scale";
                continue;
            }
            render::Rect r{a["place"]["x"], a["place"]["y"], a["place"]["width"], a["place"]["height"]};
            // The last column and row belong to the area: with x 13 and width 297 the right edge
            // would be 309, and 310 is already beyond.
            int left = r.x, right = r.x + r.width - 1, top = r.y, bottom = r.y + r.height - 1;
            struct Probe {
                int x, y;
                bool inside;
            };
            // The four corners, which must hit, and one point just past each side, which must not.
            const Probe probes[] = {{left, top, true},      {right, top, true},       {left, bottom, true},
                                    {right, bottom, true},  {left - 1, top, false},   {right + 1, top, false},
                                    {left, top - 1, false}, {right, bottom + 1, false}};
            for (const Probe& p : probes) {
                // A point outside the gauge's place would be answered with 400, so it is left out
                // here; such points are tried at the end of the test.
                if (!place.contains(p.x, p.y)) continue;
                auto at = placements[i].to_gauge(p.x, p.y);
                ASSERT_TRUE(at);
                // The mapping is checked by itself before the click, so a failure shows whether
                // the area's place or the server's handling is at fault.
                EXPECT_EQ(own.contains(at->x, at->y), p.inside) << "area " << index << " at " << p.x << "," << p.y;
                auto r = click(i, p.x, p.y);
                ASSERT_TRUE(r);
                ASSERT_EQ(r->status, 200) << r->body;
                int area = json::parse(r->body)["area"];
                // Beyond an edge the click may land in a neighbouring area or in none, so it only
                // has to differ from this one.
                if (p.inside) EXPECT_EQ(area, index) << "corner " << p.x << "," << p.y;
                else EXPECT_NE(area, index) << "beyond area " << index << " at " << p.x << "," << p.y;
                checked += p.inside;
            }
        }
        // 32 corner hits, the equivalent of eight areas with four corners each, so that an almost
        // empty list cannot pass.
        EXPECT_GE(checked, 4 * 8) << "too few areas to tell";
    }
    // Outside its place a gauge takes no click: one line, and the session goes on.
    for (auto [x, y] : {std::pair{12, 7}, std::pair{310, 50}, std::pair{100, 140}}) {
        // Sent without the click helper. The three points lie just outside gauge00's place: 12 is
        // left of 13, 310 is 13 + 297, and 140 is 7 + 133.
        auto r = client->Post("/api/mouse", json{{"gauge", 0}, {"x", x}, {"y", y}, {"action", "down"}}.dump(),
                              "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(r->body, std::to_string(x) + "," + std::to_string(y) +
                               " lies outside gauge00's place (13,7 size 297x133)\n");
    }
    // The first pixel of the place, next to the refused 12,7, is accepted.
    EXPECT_EQ(click(0, 13, 7)->status, 200);
}

// A recording names each gauge by its panel.cfg line and keeps the page's window pixels, so
// that `gaugehost run --panel` replays it with the same mapping.
TEST_P(PanelWindowServed, ARecordingNamesGaugesByTheirLinesInWindowPixels) {
    // Clicks one gauge, presses and releases the other, then looks for both in the recorded script
    // and in the output expected from its replay.
    json state = get_json("/api/state");
    const json& first = state["gauges"][1]["areas"][0];
    const json& area = first["place"];
    // The bottom right pixel of the area, where a rounding slip in the mapping would show first.
    int x = area["x"].get<int>() + area["width"].get<int>() - 1, y = area["y"].get<int>() + area["height"].get<int>() - 1;
    auto at = placements[1].to_gauge(x, y);
    ASSERT_TRUE(at);
    ASSERT_EQ(click(1, x, y)->status, 200);
    auto down = client->Post("/api/mouse", json{{"gauge", 0}, {"x", 20}, {"y", 30}, {"action", "down"}}.dump(),
                             "application/json");
    ASSERT_TRUE(down && down->status == 200);
    // The tick between down and up makes this a hold with a duration, which the script writes as
    // separate press and release lines. The click above is a single line.
    server->tick();
    auto up = client->Post("/api/mouse", json{{"gauge", 0}, {"x", 20}, {"y", 30}, {"action", "up"}}.dump(),
                           "application/json");
    ASSERT_TRUE(up && up->status == 200);
    server->tick();

    std::string script = server->session().recording().script();
    std::string cfg = (dir.path / "panel" / "panel.cfg").string();
    // The command has to name the panel.cfg and the window, so that the replay builds the same
    // places and window pixels mean the same.
    EXPECT_NE(script.find("gaugehost run --panel " + cfg + " --window 0 --gauges "), std::string::npos) << script;
    std::string click_line = "click gauge01 " + std::to_string(x) + " " + std::to_string(y) + "\n";
    // The release line carries no point, only the gauge's line name.
    for (const std::string& expected : {click_line, std::string("press gauge00 20 30\n"), std::string("release gauge00\n")})
        EXPECT_NE(script.find(expected), std::string::npos) << expected << script;
    std::string output = server->session().recording().expected();
    // The output line ties both systems together: the window pixel that was clicked, then the area
    // and the gauge pixel it reached.
    std::string printed = "click gauge01:" + std::to_string(x) + "," + std::to_string(y) + ": area " +
                          std::to_string(first["index"].get<int>()) +
                          " at " + std::to_string(at->x) + "," + std::to_string(at->y) + "\n";
    // On failure only the first 2000 characters are printed, to keep the report readable.
    EXPECT_NE(output.find(printed), std::string::npos) << printed << output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Backends, PanelWindowServed, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

// A line whose gauge cannot be had is a placeholder in the served background, with no mouse
// areas, and its warning is in the log from the start, as `render --panel` draws and says it.
class PanelPlaceholderServed : public ::testing::TestWithParam<Backend> {};

// Loads a window with one gauge that cannot be found and one that can, then checks the list of
// gauges, the background's pixels and the log.
TEST_P(PanelPlaceholderServed, IsPartOfTheBackgroundAndItsWarningIsLogged) {
    if (GetParam() == Backend::emulated) {
        ASSERT_TRUE(fs::exists(testing_support::module_path(Backend::emulated, "TESMORA"))) << "TESMORA.gau not built";
    }
    Scratch dir;
    fs::path gauges = gauges_folder(dir.path, GetParam());
    fs::path cfg = dir.path / "panel" / "panel.cfg";
    // gauge00 stands on the fourth line of this text, which is the 4 in the warning expected
    // below.
    write_text(cfg, "[Window00]\nsize_mm=640,380\nbackground_color=0,40,0\n"
                    "gauge00=Cessna!Attitude, 400, 200, 120, 100\ngauge01=TESMORA!TESMORA, 13, 7, 297\n");
    ServedPanel panel = load_panel(cfg.string(), std::nullopt, gauges.string());
    // The warning names both folders searched: the gauges folder, then the one that holds
    // panel.cfg.
    std::string warning = cfg.string() + ":4: warning: gauge00: no module 'Cessna' (.gau or .so) in " +
                          gauges.string() + " or " + cfg.parent_path().string() + "; drawn as a placeholder";
    EXPECT_EQ(panel.warnings, std::vector<std::string>{warning});
    ASSERT_EQ(panel.gauges.size(), 1u) << "the placeholder is no gauge: no pictures, no mouse areas";
    // With the placeholder left out, session index 0 belongs to gauge01: an index into the gauges
    // is not the number in the line's name.
    EXPECT_EQ(panel.gauges[0].line, "gauge01");
    const render::Image& back = panel.window.background;
    ASSERT_EQ(back.width, 640);
    // The placeholder covers x 400 to 519 and y 200 to 299, with its corners in the marking
    // colour. Pixel 520,300 is the first one past it and shows the window's own fill.
    const render::Rgb marked{255, 0, 255}, fill{0, 40, 0};
    EXPECT_EQ(back.at(400, 200), marked);
    EXPECT_EQ(back.at(519, 299), marked);
    EXPECT_EQ(back.at(520, 300), fill);
    EXPECT_NE(back.at(460, 250), fill);
    // This point lies inside gauge01's place, which starts at 13,7, yet shows only the fill,
    // because a served gauge is a picture of its own.
    EXPECT_EQ(back.at(20, 20), fill) << "the gauges are not in the background";

    ServeOptions options;
    options.port = 0;
    options.tick_thread = false;
    PanelServer server(std::move(panel.gauges), options, std::move(panel.window));
    // Read straight after construction, with no bind, run or tick, so the warning can only come
    // from the panel that was handed over.
    std::vector<LogEntry> log = server.session().log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().kind, "panel");
    EXPECT_EQ(log.front().text, warning);
}

INSTANTIATE_TEST_SUITE_P(Backends, PanelPlaceholderServed, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

// The command refuses what `render --panel` refuses, with the same lines.
struct BadServe {
    // One refused command line: the panel.cfg text, the arguments after `serve --port 0`, and the
    // exit code and stderr expected.
    const char* name;
    const char* cfg;  // written to $DIR/panel/panel.cfg
    std::vector<std::string> args;
    int exit_code;
    const char* err;  // the whole of stderr; $DIR: the scratch directory
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const BadServe& c, std::ostream* out) { *out << c.name; }

class ServePanelRejected : public ::testing::TestWithParam<BadServe> {};

TEST_P(ServePanelRejected, WithItsLinesAndExitCode) {
    Scratch dir;
    // The native module is enough, because these cases are about arguments and panel.cfg and not
    // about how a gauge runs.
    fs::path gauges = gauges_folder(dir.path, Backend::native);
    fs::path cfg = dir.path / "panel" / "panel.cfg";
    write_text(cfg, GetParam().cfg);
    std::vector<std::string> args = {"serve", "--port", "0"};
    // Taken by value because the placeholders are replaced in the copy. Only a whole argument
    // equal to $CFG or $GAUGES is replaced.
    for (std::string a : GetParam().args) {
        if (a == "$CFG") a = cfg.string();
        if (a == "$GAUGES") a = gauges.string();
        args.push_back(a);
    }
    std::ostringstream out, err;
    EXPECT_EQ(cli::run_command_line({"gaugehost", "", ""}, {serve_command()}, args, out, err), GetParam().exit_code);
    std::string expected = GetParam().err;
    // Replaces each $DIR in turn, since some messages name the folder several times. The loop ends
    // because the folder's path contains no $DIR itself.
    for (auto at = expected.find("$DIR"); at != std::string::npos; at = expected.find("$DIR"))
        expected.replace(at, 4, dir.path.string());
    // The whole of stderr is compared, so an extra line fails as surely as a missing one, and
    // nothing may go to stdout.
    EXPECT_EQ(err.str(), expected);
    EXPECT_EQ(out.str(), "");
}

const std::vector<std::string> kServeCfg = {"--panel", "$CFG", "--gauges", "$GAUGES"};
// Adds options to a copy of the common arguments, so the shared list stays the same for the other
// cases.
std::vector<std::string> with(std::vector<std::string> more) {
    std::vector<std::string> args = kServeCfg;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Exit code 1 is for a panel.cfg that cannot be opened, 2 for the other refusals. Conflicting
// options are reported before the window is looked at: those cases have an empty panel.cfg, yet
// the message is about the options. In "(windows: 0)" the 0 is the number of the one window
// present, not a count. Each name also becomes part of the test's name, so it must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServePanelRejected,
    ::testing::Values(
        BadServe{"ModuleMissingUnderStrict",
                 "[Window00]\nsize_mm=640,380\ngauge00=TESMORA!TESMORA,0,0\ngauge01=Nothing!X, 0, 0\n",
                 with({"--strict"}), 2,
                 "$DIR/panel/panel.cfg:4: gauge01: no module 'Nothing' (.gau or .so) in $DIR/gauges or $DIR/panel; "
                 "drawn as a placeholder\n"
                 "gaugehost: $DIR/panel/panel.cfg: [Window00] not drawn: 1 problem (--strict)\n"},
        BadServe{"NumbersDoNotParse",
                 "[Window00]\nsize_mm=640,380\ngauge00=TESMORA!TESMORA, ten, 0\ngauge01=TESMORA!TESMORA, 0, 0, x\n"
                 "[Window01]\nsize_mm=1,y\n",
                 kServeCfg, 2,
                 "$DIR/panel/panel.cfg:3: gauge00 x: 'ten' is not a whole number\n"
                 "$DIR/panel/panel.cfg:4: gauge01 width: 'x' is not a whole number\n"
                 "$DIR/panel/panel.cfg: not drawn here: [Window01] 1 error (--window N or info --panel shows them)\n"
                 "gaugehost: $DIR/panel/panel.cfg: [Window00] not drawn: 2 errors\n"},
        BadServe{"WindowNotThere", "[Window00]\nsize_mm=640,380\n", with({"--window", "3"}), 2,
                 "gaugehost: $DIR/panel/panel.cfg: no [Window03] (windows: 0)\n"},
        BadServe{"EveryWindowIsForRender", "[Window00]\nsize_mm=640,380\n", with({"--window", "all"}), 2,
                 "gaugehost: serve: --window: 'all' is not a window number 0 to 99\n"},
        BadServe{"EditWithoutPanel", "", {"--edit", "x.gau"}, 2,
                 "gaugehost: serve --edit arranges a panel.cfg window; give --panel PANEL.CFG\n"},
        BadServe{"EditPanelCfgNotThere", "", {"--panel", "/nonexistent/panel.cfg", "--edit"}, 1,
                 "gaugehost: /nonexistent/panel.cfg: cannot open panel.cfg: No such file or directory\n"},
        BadServe{"PanelCfgNotThere", "", {"--panel", "/nonexistent/panel.cfg"}, 1,
                 "gaugehost: /nonexistent/panel.cfg: cannot open panel.cfg: No such file or directory\n"},
        BadServe{"FilesAndPanel", "", with({"x.gau"}), 2, "gaugehost: serve takes module FILES or --panel, not both\n"},
        // --watch goes with --panel now; a window it cannot serve is refused as without it.
        BadServe{"WatchWithPanelRefusesAWindowAsWithout", "[Window00]\nsize_mm=640,380\n",
                 with({"--watch", "--window", "3"}), 2, "gaugehost: $DIR/panel/panel.cfg: no [Window03] (windows: 0)\n"},
        BadServe{"BitmapsWithPanel", "", with({"--bitmaps", "bmp"}), 2,
                 "gaugehost: --bitmaps does not go with --panel: a native module's bitmaps are in GAUGES/Module/\n"},
        BadServe{"WindowWithoutPanel", "", {"--window", "1", "x.gau"}, 2,
                 "gaugehost: --window, --gauges, --root, --strict, --resolution and --night go with --panel\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host::serve
