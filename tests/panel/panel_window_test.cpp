// A panel.cfg window on both backends: gauges stretched into their places, pure black kept
// transparent, and clicks in window pixels reaching the gauge's own areas exactly at their edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/limits.h"
#include "host/panel/panel_window.h"
#include "host/render/dib.h"
#include "host/render/scale.h"
#include "host/engine/panel_engine.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;
using host::render::Rect;

const Rgb kFace{90, 90, 90}, kPanelGreen{0, 90, 0};
const Rect kBlackHole{0, 0, 80, 30};  // native pixels of the gauge face left pure black

enum class Backend { native, emulated };

// A gauges folder holding Brevanolis as the backend builds it: the .gau, or the native .so
// with its face in Brevanolis/3000.bmp. The native face has a black hole at kBlackHole.
fs::path gauges_folder(const ScratchDir& dir, Backend backend) {
    fs::path gauges = dir.path() / "gauges";
    fs::create_directories(gauges / "Brevanolis");
    if (backend == Backend::emulated) {
        fs::create_symlink(fs::path(GAU_DIR) / "Brevanolis.gau", gauges / "Brevanolis.gau");
    } else {
        fs::create_symlink(fs::path(NATIVE_MODULE_DIR) / "Brevanolis.so", gauges / "Brevanolis.so");
        Image face = solid(418, 366, kFace);
        for (int y = kBlackHole.y; y < kBlackHole.y + kBlackHole.height; ++y)
            for (int x = kBlackHole.x; x < kBlackHole.x + kBlackHole.width; ++x) face.at(x, y) = Rgb{};
        write_file(gauges / "Brevanolis" / "3000.bmp", make_bmp_file(make_dib(face, 8)));
    }
    return gauges;
}

host::panel::Window window_of(const std::string& text) {
    return host::panel::parse_panel_cfg(text, "panel.cfg").windows.at(0);
}

// Smallest d with (2d + 1) * native >= 2 * edge * scaled: the first window pixel whose centre
// lies at or past native edge `edge`. Written from the definition, not from the host's code.
int first_pixel_from(int edge, int scaled, int native) {
    long long num = 2LL * edge * scaled - native, den = 2LL * native;
    return static_cast<int>(num <= 0 ? -((-num) / den) : (num + den - 1) / den);
}

struct Scaling {
    const char* name;
    const char* gauge_line;  // placed in a 1200 x 900 window
};

class PanelClicks : public ::testing::TestWithParam<std::tuple<Backend, Scaling>> {};

TEST_P(PanelClicks, CornersOfEveryScaledAreaLandOnThatAreaAndOneBeyondDoesNot) {
    auto [backend, scaling] = GetParam();
    if (backend == Backend::emulated) {
        ASSERT_TRUE(fs::exists(fs::path(GAU_DIR) / "Brevanolis.gau")) << GAU_DIR << "/Brevanolis.gau not built";
    }
    ScratchDir dir;
    fs::path gauges = gauges_folder(dir, backend);
    std::string cfg = dir / "panel/panel.cfg";
    host::panel::PanelWindow window(window_of(std::string("[Window00]\nsize_mm=1200,900\n") + scaling.gauge_line), cfg,
                                    gauges.string());
    host::panel::LoadedGauge& g = window.gauges().at(0);
    ASSERT_TRUE(g.placement);
    const Rect place = g.placement->place;
    ASSERT_EQ(g.placement->native_width, 418);
    ASSERT_EQ(g.placement->native_height, 366);

    // Each child area in window pixels, computed from where pixel centres fall.
    struct Scaled {
        int index;
        Rect rect;
    };
    std::vector<Scaled> areas;
    const auto& list = g.host->mouse_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const host::MouseArea& a = list[i];
        if (a.kind != frame::kMouseChild) continue;
        int x0 = first_pixel_from(a.x, place.width, 418), x1 = first_pixel_from(a.x + a.width, place.width, 418);
        int y0 = first_pixel_from(a.y, place.height, 366), y1 = first_pixel_from(a.y + a.height, place.height, 366);
        ASSERT_LT(x0, x1) << "area " << i << " vanishes at this scale";
        ASSERT_LT(y0, y1) << "area " << i << " vanishes at this scale";
        areas.push_back({static_cast<int>(i), Rect{place.x + x0, place.y + y0, x1 - x0, y1 - y0}});
    }
    ASSERT_GT(areas.size(), 10u);
    auto expected_at = [&](int x, int y) {
        for (const Scaled& s : areas)
            if (s.rect.contains(x, y)) return s.index;  // the mouse list is searched in order
        return -1;
    };

    host::engine::PanelEngine session(std::move(window.gauges()), {.window = window.background()});
    session.install();
    int checked = 0;
    for (const Scaled& s : areas) {
        const Rect& r = s.rect;
        int left = r.x, right = r.x + r.width - 1, top = r.y, bottom = r.y + r.height - 1;
        struct Probe {
            int x, y;
        };
        const Probe inside[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        const Probe beyond[] = {{left - 1, top}, {right + 1, top}, {left, top - 1}, {right, bottom + 1}};
        for (const Probe& p : inside) {
            gaugehost::Step click{.kind = gaugehost::Step::Kind::click, .x = p.x, .y = p.y, .gauge = "gauge00"};
            EXPECT_EQ(session.apply(click).area, expected_at(p.x, p.y))
                << "area " << s.index << " corner " << p.x << "," << p.y;
            ++checked;
        }
        for (const Probe& p : beyond) {
            if (!place.contains(p.x, p.y)) continue;
            gaugehost::Step click{.kind = gaugehost::Step::Kind::click, .x = p.x, .y = p.y, .gauge = "gauge00"};
            int want = expected_at(p.x, p.y);
            EXPECT_NE(want, s.index);
            EXPECT_EQ(session.apply(click).area, want) << "beside area " << s.index << " at " << p.x << "," << p.y;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(4 * areas.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PanelClicks,
    ::testing::Combine(::testing::Values(Backend::native, Backend::emulated),
                       ::testing::Values(Scaling{"Shrunk", "gauge00=Brevanolis!Brevanolis, 13, 7, 297, 251\n"},
                                         Scaling{"GrownKeepingAspect", "gauge00=Brevanolis!Brevanolis, 5, 3, 655\n"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Backend::native ? "Native" : "Emulated") +
               std::get<1>(info.param).name;
    });

TEST(PanelRender, WindowAtItsSizeOverItsStretchedBackgroundWithBlackLeftTransparent) {
    ScratchDir dir;
    fs::path gauges = gauges_folder(dir, Backend::native);
    fs::create_directories(dir.path() / "panel");
    write_file(dir.path() / "panel" / "back.bmp", make_bmp_file(make_dib(solid(20, 10, kPanelGreen), 24)));
    std::ofstream(dir / "panel/panel.cfg") << "[Window00]\nsize_mm=700,500\nfile=back.bmp\n"
                                              "gauge00=Brevanolis!Brevanolis, 13, 7, 297, 251 // scaled\n"
                                              "gauge01=Brevanolis!Brevanolis, 400, 300   // native, partly outside\n";
    std::string out = dir / "w.png";
    // The default gauges folder is the one beside the panel folder.
    CommandResult r = run_gaugehost({"render", "--panel", dir / "panel/panel.cfg", "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Image p = read_png(out);
    ASSERT_EQ(p.width, 700);
    ASSERT_EQ(p.height, 500);
    // The scaled hole: native 80 x 30 -> about 57 x 21 at (13, 7); well inside it the panel shows.
    EXPECT_EQ(count_colour(p, kPanelGreen, Rect{13, 7, 56, 20}), 56 * 20);
    EXPECT_EQ(p.at(13 + 57, 7 + 5), kFace);
    // Native columns 0..89 below the hole hold no element: face only, down to the last row.
    EXPECT_EQ(count_colour(p, kFace, Rect{13, 7 + 22, 60, 251 - 22}), 60 * (251 - 22));
    EXPECT_EQ(p.at(13, 7 + 251), kPanelGreen);
    // Around the hole's edges nearest-pixel scaling blends nothing: green or face, no third colour.
    EXPECT_EQ(count_colour(p, kPanelGreen, Rect{13, 7, 70, 30}) + count_colour(p, kFace, Rect{13, 7, 70, 30}), 70 * 30);
    // The native copy is clipped at the window's edge and keeps its hole too.
    EXPECT_EQ(count_colour(p, kPanelGreen, Rect{400, 300, 80, 30}), 80 * 30);
    EXPECT_EQ(count_colour(p, kFace, Rect{400, 330, 90, 170}), 90 * 170);
}

// Pixels of `gauge` (its own render) that are not pure black and differ from `window` at `place`.
int differing_pixels(const Image& window, const Image& gauge, int x0, int y0) {
    int n = 0;
    for (int y = 0; y < gauge.height; ++y)
        for (int x = 0; x < gauge.width; ++x)
            if (gauge.at(x, y) != Rgb{} && window.at(x0 + x, y0 + y) != gauge.at(x, y)) ++n;
    return n;
}

TEST(PanelRender, TheWorkedExampleShowsEachGaugeAsItsOwnRenderWouldInItsPlace) {
    for (const char* module : {"Brevanolis.gau", "TESMORA.gau"})
        ASSERT_TRUE(fs::exists(fs::path(GAU_DIR) / module)) << GAU_DIR << "/" << module << " not built";
    ScratchDir dir;
    const std::vector<std::string> steps = {"--set", "773=1", "--bcd", "23=1850", "--bcd", "38=1200", "--frames", "1"};
    std::vector<std::string> panel = {
        "render", "--panel", std::string(DOCS_DIR) + "/panel.cfg", "--gauges", GAU_DIR, "-o", dir / "panel.png"};
    panel.insert(panel.end(), steps.begin(), steps.end());
    CommandResult r = run_gaugehost(panel);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the example is a correct panel: it reads without a warning";
    for (const char* module : {"Brevanolis", "TESMORA"}) {
        std::vector<std::string> own = {"render", std::string(GAU_DIR) + "/" + module + ".gau", "-o",
                                        dir / (std::string(module) + ".png")};
        own.insert(own.end(), steps.begin(), steps.end());
        CommandResult o = run_gaugehost(own);
        ASSERT_EQ(o.exit_code, 0) << o.err;
    }
    Image p = read_png(dir / "panel.png"), brevanolis = read_png(dir / "Brevanolis.png"),
          tesmora = read_png(dir / "TESMORA.png");
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 380);
    // gauge00 at (4, 8) native; gauge01 at (428, 12) scaled to 204 wide, 88 high (aspect kept).
    EXPECT_EQ(differing_pixels(p, brevanolis, 4, 8), 0);
    ASSERT_EQ(tesmora.width, 418);
    EXPECT_EQ(differing_pixels(p, host::render::scale_nearest(tesmora, 204, 88), 428, 12), 0);
    // Below the scaled unit, the 160 x 95 background stretched four times.
    Image back = host::render::decode_dib(host::render::read_bmp_file(std::string(DOCS_DIR) + "/panel-background.bmp"));
    int off = 0;
    for (int y = 100; y < 380; ++y)
        for (int x = 428; x < 640; ++x)
            if (p.at(x, y) != back.at(x / 4, y / 4)) ++off;
    EXPECT_EQ(off, 0);
}

// The second example of docs/panels.md: the gauges among modules that are not at hand, over a colour.
TEST(PanelRender, TheWorkedExampleWithMissingModulesDrawsTheirPlaceholders) {
    for (const char* module : {"Brevanolis.gau", "TESMORA.gau"})
        ASSERT_TRUE(fs::exists(fs::path(GAU_DIR) / module)) << GAU_DIR << "/" << module << " not built";
    ScratchDir dir;
    std::string cfg = std::string(DOCS_DIR) + "/panel-missing.cfg";
    CommandResult r = run_gaugehost({"render", "--panel", cfg, "--gauges", GAU_DIR, "-o", dir / "panel.png", "--set",
                                     "773=1", "--frames", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string where = std::string(" (.gau or .so) in ") + GAU_DIR + " or " + DOCS_DIR + "; drawn as a placeholder\n";
    EXPECT_EQ(r.err, cfg + ":18: warning: gauge02: no module 'Bendix_King_Radio'" + where + cfg +
                         ":19: warning: gauge03: no module 'Cessna'" + where + cfg +
                         ":20: warning: gauge04: no module 'Sounds'" + where);
    EXPECT_NE(r.out.find("[Window00] Radio stack, 640x400, background_color 38,44,52, 2 gauge(s), 3 placeholder(s)"),
              std::string::npos)
        << r.out;
    CommandResult own = run_gaugehost(
        {"render", std::string(GAU_DIR) + "/Brevanolis.gau", "-o", dir / "own.png", "--set", "773=1", "--frames", "1"});
    ASSERT_EQ(own.exit_code, 0) << own.err;
    Image p = read_png(dir / "panel.png");
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 400);
    EXPECT_EQ(differing_pixels(p, read_png(dir / "own.png"), 4, 8), 0);
    const Rgb colour{38, 44, 52}, marked{255, 0, 255};
    EXPECT_EQ(p.at(635, 395), colour);
    // The placeholders' borders at their lines' places: 204 x 60, 120 x 120, and 64 x 32 for no size.
    for (const Rect& r : {Rect{428, 110, 204, 60}, Rect{470, 190, 120, 120}, Rect{560, 350, 64, 32}}) {
        EXPECT_EQ(p.at(r.x, r.y), marked) << r.x << "," << r.y;
        EXPECT_EQ(p.at(r.x + r.width - 1, r.y + r.height - 1), marked) << r.x << "," << r.y;
        EXPECT_EQ(p.at(r.x + r.width, r.y + r.height), colour) << r.x << "," << r.y;
    }
}

// Which background a window is drawn with: the first of the keys the options prefer that the
// window has, and a warning when it is not the one asked for.
struct BackgroundChoice {
    const char* name;
    std::vector<std::string> keys;  // the window's background keys, each its own bitmap
    host::panel::DrawOptions options;
    std::string source;   // background_source()
    std::string warning;  // the one problem, or empty
};

void PrintTo(const BackgroundChoice& c, std::ostream* out) { *out << c.name; }

class BackgroundChoices : public ::testing::TestWithParam<BackgroundChoice> {};

TEST_P(BackgroundChoices, TakeTheFirstPreferredKeyTheWindowHas) {
    const BackgroundChoice& c = GetParam();
    ScratchDir dir;
    fs::create_directories(dir.path() / "panel");
    std::string text = "[Window00]\nsize_mm=40,20\n";
    for (const std::string& key : c.keys) {
        write_file(dir.path() / "panel" / (key + ".bmp"), make_bmp_file(make_dib(solid(4, 2, kPanelGreen), 24)));
        text += key + "=" + key + ".bmp\n";
    }
    host::panel::PanelWindow window(window_of(text), dir / "panel/panel.cfg", dir / "gauges", c.options);
    EXPECT_EQ(window.background_source(), c.source);
    std::vector<std::string> problems;
    for (const host::panel::Problem& p : window.problems()) problems.push_back(host::panel::problem_line("p.cfg", p));
    EXPECT_EQ(problems, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
}

const std::vector<std::string> kAllThree = {"file", "file_1024", "file_1024_night"};
const host::panel::DrawOptions kDay{}, k1024{.resolution = 1024}, kNight{.night = true};

INSTANTIATE_TEST_SUITE_P(Table, BackgroundChoices, ::testing::Values(
    BackgroundChoice{"DayOfThree", kAllThree, kDay, "file=file.bmp", ""},
    BackgroundChoice{"ResolutionOfThree", kAllThree, k1024, "file_1024=file_1024.bmp", ""},
    BackgroundChoice{"NightOfThree", kAllThree, kNight, "file_1024_night=file_1024_night.bmp", ""},
    BackgroundChoice{"NightFallsBackToTheResolutionsFirst", {"file", "file_1024"}, kNight, "file_1024=file_1024.bmp",
                     "p.cfg:4: warning: [Window00] has no file_1024_night=, drawn with file_1024="},
    BackgroundChoice{"NightFallsBackToTheDayLast", {"file"}, kNight, "file=file.bmp",
                     "p.cfg:3: warning: [Window00] has no file_1024_night=, drawn with file="},
    BackgroundChoice{"NightWithoutTheResolutionsOwn", {"file_1024_night", "file"}, kNight,
                     "file_1024_night=file_1024_night.bmp", ""},
    BackgroundChoice{"ResolutionFallsBackToTheDay", {"file", "file_1024_night"}, k1024, "file=file.bmp",
                     "p.cfg:3: warning: [Window00] has no file_1024=, drawn with file="},
    BackgroundChoice{"DayFallsBackToTheResolutionsWithoutAWord", {"file_1024", "file_1024_night"}, kDay,
                     "file_1024=file_1024.bmp", ""},
    BackgroundChoice{"NeverTheNightUnasked", {"file_1024_night"}, kDay, "no background", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Without size_mm the window takes its bitmap's size, up to the bound a side.
TEST(PanelBackground, ABitmapSizesTheWindowUpToTheBound) {
    const int n = host::limits::kPanelSidePixels;
    for (auto [width, height] : {std::pair{n, 1}, std::pair{1, n}, std::pair{n + 1, 1}, std::pair{1, n + 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ScratchDir dir;
        fs::create_directories(dir.path() / "panel");
        write_file(dir.path() / "panel" / "back.bmp", make_bmp_file(make_dib(solid(width, height, kPanelGreen), 24)));
        host::panel::PanelWindow window(window_of("[Window00]\nfile=back.bmp\n"), dir / "panel/panel.cfg", dir / "gauges");
        std::vector<std::string> problems;
        for (const host::panel::Problem& p : window.problems()) problems.push_back(host::panel::problem_line("p.cfg", p));
        if (width > n || height > n) {
            EXPECT_EQ(problems, std::vector<std::string>{"p.cfg:1: [Window00] has no size_mm and its bitmap is larger "
                                                         "than 4096 pixels a side"});
        } else {
            EXPECT_TRUE(problems.empty()) << problems.front();
            EXPECT_EQ(window.width(), width);
            EXPECT_EQ(window.height(), height);
        }
    }
}

}  // namespace
}  // namespace tool_tests
