// render --expect: a picture compared with a saved PNG, one line either way; --diff shows where.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/base/host_error.h"
#include "host/render/image_compare.h"
#include "host/render/png_reader.h"
#include "host/render/png_writer.h"
#include "host/app/commands.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;
using host::render::Rect;
using testing_support::Backend;

// The colour the tests look for in a --diff picture. Counting it gives the number of marked
// pixels, so a gauge picture that itself held pure red would upset those counts.
const Rgb kRed{255, 0, 0};

// A bitmap directory with the background and the screen mask only.
void write_art(const fs::path& dir) {
    // The 418x366 background gives the rendered picture its size, and with it the pixel total in
    // the difference message. The two 305x239 bitmaps differ in colour, so a change between them
    // shows up as differing pixels.
    fs::create_directories(dir);
    write_file(dir / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {8, 8, 8}), 8)));
    write_file(dir / "1700.bmp", make_bmp_file(make_dib(solid(305, 239, {42, 42, 42}), 4)));
    write_file(dir / "1701.bmp", make_bmp_file(make_dib(solid(305, 239, {0, 0, 0}), 4)));
}

// `picture` as an 8-bit RGBA PNG, every pixel opaque.
void write_rgba_png(const std::string& path, const Image& picture) {
    // Four bytes a pixel in picture order, with no padding between rows, which is what the row
    // stride of 0 in the write call below stands for.
    std::vector<uint8_t> rgba;
    for (const Rgb& p : picture.pixels) rgba.insert(rgba.end(), {p.r, p.g, p.b, 255});
    png_image png;
    // libpng's simplified API wants the whole struct zeroed before use, its opaque pointer
    // included, and the version set before any call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(picture.width);
    png.height = static_cast<png_uint_32>(picture.height);
    png.format = PNG_FORMAT_RGBA;
    // ASSERT_NE needs a function returning void and leaves only this helper. After a failed write
    // the calling test records the failure but still goes on to its next line.
    ASSERT_NE(png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr), 0) << png.message;
}

struct Outcome {
    int code;
    std::string out, err;
};

// Runs the tool's entry point inside the test process, with string streams in place of stdout and
// stderr, so that the exit code and both texts can be checked together.
Outcome gaugehost(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    // The function shares its name with the namespace. This compiles because lookup of a name
    // before :: ignores functions.
    int code = gaugehost::gaugehost_main(args, out, err);
    return {code, out.str(), err.str()};
}

class RenderExpect : public ::testing::TestWithParam<Backend> {};

TEST_P(RenderExpect, MatchesItsOwnPictureAndNamesTheCountAndBoxOfADifference) {
    ScratchDir dir;
    write_art(dir.path() / "art");
    std::string module = testing_support::module_path(GetParam(), "Brevanolis");
    const std::vector<std::string> off = {"render", module, "--bitmaps", dir / "art", "--set", "773=1", "--frames", "1"};
    // Works on a copy of the common arguments, so each run differs from the saved one only by the
    // extras added at the end.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = off;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    Outcome saved = gaugehost(with({"-o", dir / "off.png"}));
    // Fatal, because every later step compares with or reads off.png.
    ASSERT_EQ(saved.code, 0) << saved.err;

    Outcome same = gaugehost(with({"--expect", dir / "off.png"}));
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, "matches " + (dir / "off.png") + " (418x366)\n");
    // The same picture saved with an opaque alpha channel, as an image editor writes it.
    write_rgba_png(dir / "off-rgba.png", read_png(dir / "off.png"));
    Outcome rgba = gaugehost(with({"--expect", dir / "off-rgba.png"}));
    EXPECT_EQ(rgba.code, 0) << rgba.err;
    EXPECT_EQ(rgba.out, "matches " + (dir / "off-rgba.png") + " (418x366)\n");

    // ON lifts the screen's mask: the mask's box differs, nothing outside the gauge.
    Outcome on = gaugehost(with({"--click", "370,340", "--expect", dir / "off.png", "--diff", dir / "diff.png", "-o",
                             dir / "on.png"}));
    // A difference exits 1 and speaks on stderr alone, while a match exits 0 and speaks on stdout.
    // The run must still write both diff.png and on.png, which are read below.
    EXPECT_EQ(on.code, 1);
    EXPECT_EQ(on.out, "");
    ASSERT_EQ(std::count(on.err.begin(), on.err.end(), '\n'), 1) << on.err;
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(on.err.rfind("gaugehost: " + (dir / "off.png") + ": ", 0), 0u) << on.err;
    Image before = read_png(dir / "off.png"), after = read_png(dir / "on.png"), diff = read_png(dir / "diff.png");
    // The count and box are worked out again from the two saved pictures instead of being fixed
    // numbers, so the message is checked against whatever each backend really drew.
    host::render::ImageDifference d = host::render::compare_images(before, after);
    ASSERT_GT(d.pixels, 0u);
    EXPECT_TRUE(d.box.intersect(Rect{92, 34, 305, 239}).width > 0) << "the screen's box is in it";
    // 152988 is 418 x 366, the whole picture, not just the box.
    std::string expected = std::to_string(d.pixels) + " of 152988 pixels differ, within (" + std::to_string(d.box.x) +
                           "," + std::to_string(d.box.y) + " " + std::to_string(d.box.width) + "x" +
                           std::to_string(d.box.height) + "); differences in " + (dir / "diff.png") + "\n";
    EXPECT_NE(on.err.find(expected), std::string::npos) << on.err << "\nexpected " << expected;
    EXPECT_EQ(diff.width, 418);
    // Equality works both ways: each differing pixel is marked red, and no unchanged pixel is.
    EXPECT_EQ(count_colour(diff, kRed, diff.bounds()), static_cast<int>(d.pixels));
    EXPECT_EQ(count_colour(diff, kRed, d.box, false), 0) << "no difference outside the box";
}

INSTANTIATE_TEST_SUITE_P(Backends, RenderExpect, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

TEST(RenderExpectPanel, AWindowAndTheArgumentsItNeeds) {
    ScratchDir dir;
    const std::string cfg = std::string(DOCS_DIR) + "/panel.cfg", gauges = fs::path(GAU_DIR).string();
    const std::vector<std::string> panel = {"render", "--panel", cfg, "--gauges", gauges, "--set", "773=1", "--frames", "1"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = panel;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    ASSERT_EQ(gaugehost(with({"-o", dir / "w.png"})).code, 0);
    Outcome same = gaugehost(with({"--expect", dir / "w.png"}));
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_NE(same.out.find("matches "), std::string::npos);
    // Within a panel the click names its gauge line before the coordinates. Neither -o nor --diff
    // is given, so --expect is enough by itself.
    Outcome on = gaugehost(with({"--click", "gauge00:374,348", "--expect", dir / "w.png"}));
    EXPECT_EQ(on.code, 1);
    EXPECT_NE(on.err.find(" pixels differ, within ("), std::string::npos) << on.err;

    // Argument mistakes exit 2, which keeps them apart from the 1 of a picture that differs or
    // can't be read.
    const std::pair<std::vector<std::string>, const char*> usage[] = {
        {panel, "render needs -o OUT.png or --expect SAVED.png"},
        {with({"-o", dir / "x.png", "--diff", dir / "d.png"}), "--diff needs --expect"},
        {with({"--window", "all", "--expect", dir / "w.png"}), "--window all writes one picture a window"},
    };
    for (const auto& [args, message] : usage) {
        Outcome r = gaugehost(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the tool opens the file.
    std::ofstream(dir / "not.png") << "text";
    Outcome bad = gaugehost(with({"--expect", dir / "not.png"}));
    EXPECT_EQ(bad.code, 1);
    // The text after the first "(" is taken from the actual message, so only the wording before it
    // is fixed and the reader's detail may vary. With no "(" at all, npos + 1 wraps to 0, the
    // whole message is appended, and the comparison fails.
    EXPECT_EQ(bad.err, "gaugehost: " + (dir / "not.png") + ": not a PNG picture (" +
                           bad.err.substr(bad.err.find('(') + 1, bad.err.size() - bad.err.find('(') - 1));
}

// A window with a placeholder beside its gauge, and one with an error, in a panel.cfg.
const char* const kTwoWindows =
    "[Window00]\nsize_mm=500,400\nbackground_color=0,0,80\ngauge00=Brevanolis!Brevanolis, 10, 10\n"
    "gauge01=Gone!Gauge, 440, 10, 40, 40\n\n"
    "[Window01]\nsize_mm=100,50\ngauge00=Brevanolis!Brevanolis, 0, x\n";

class RenderExpectWindow : public ::testing::TestWithParam<Backend> {};

// The whole window is compared, its placeholder too; its warnings wait for the end, and a
// window with errors is refused before any picture is read or written.
TEST_P(RenderExpectWindow, ComparesTheWholeWindowAndARefusedWindowSaysEveryProblem) {
    ScratchDir dir;
    fs::path gauges = dir.path() / "gauges";
    fs::create_directories(gauges);
    std::string module = testing_support::module_path(GetParam(), "Brevanolis");
    // The link is named after the module in panel.cfg and keeps the backend's own extension. The
    // folder holds no module called Gone, which is what brings up the placeholder.
    fs::create_symlink(module, gauges / ("Brevanolis" + fs::path(module).extension().string()));
    // Here the native build's bitmaps sit in a folder named after the module, beside it, since no
    // --bitmaps is passed.
    if (GetParam() == Backend::native) write_art(gauges / "Brevanolis");
    fs::create_directories(dir.path() / "panel");
    const std::string cfg = dir / "panel/panel.cfg";
    std::ofstream(cfg) << kTwoWindows;
    const std::vector<std::string> panel = {"render", "--panel", cfg, "--gauges", gauges.string(), "--set", "773=1",
                                            "--frames", "1"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = panel;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const std::string warning = cfg + ":5: warning: gauge01: no module 'Gone' (.gau or .so) in " + gauges.string() +
                                " or " + (dir / "panel") + "; drawn as a placeholder\n";
    Outcome saved = gaugehost(with({"-o", dir / "w.png"}));
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.err.rfind(warning, 0), 0u) << saved.err;

    Outcome same = gaugehost(with({"--expect", dir / "w.png"}));
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, "matches " + (dir / "w.png") + " (500x400)\n");
    EXPECT_EQ(same.err, saved.err) << "the same warnings, after the comparison";

    // ON at native (370,340) is window (380,350): the difference lies inside gauge00's place.
    Outcome on = gaugehost(with({"--click", "gauge00:380,350", "--expect", dir / "w.png", "--diff", dir / "d.png"}));
    EXPECT_EQ(on.code, 1);
    EXPECT_EQ(on.out, "");
    // A single line means that the placeholder warning is not printed when the comparison fails.
    ASSERT_EQ(std::count(on.err.begin(), on.err.end(), '\n'), 1) << on.err;
    EXPECT_EQ(on.err.rfind("gaugehost: " + (dir / "w.png") + ": ", 0), 0u) << on.err;
    Image diff = read_png(dir / "d.png");
    EXPECT_EQ(diff.width, 500);
    // gauge00 is placed at 10,10 and measures 418x366. Red must appear inside that rectangle and,
    // by the next check, nowhere else in the window.
    EXPECT_GT(count_colour(diff, kRed, Rect{10, 10, 418, 366}), 0);
    EXPECT_EQ(count_colour(diff, kRed, Rect{10, 10, 418, 366}, false), 0) << "a difference outside gauge00";

    // Removes the picture left by the run above; otherwise the last check could not show that the
    // refused run wrote none.
    fs::remove(dir / "d.png");
    Outcome refused = gaugehost(with({"--window", "1", "--expect", dir / "w.png", "--diff", dir / "d.png"}));
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, cfg + ":9: gauge00 y: 'x' is not a whole number\ngaugehost: " + cfg +
                               ": [Window01] not drawn: 1 error\n");
    EXPECT_FALSE(fs::exists(dir / "d.png"));
}

INSTANTIATE_TEST_SUITE_P(Backends, RenderExpectWindow, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace tool_tests
