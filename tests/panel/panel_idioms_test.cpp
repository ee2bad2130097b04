// Real panel.cfg idioms, one small file each (tests/fixtures/panels), rendered or listed by
// gaugehost on both backends: what each must give on stderr, its exit code and picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;

// Checks the gaugehost command from the outside, with one table of expectations for both backends.
// Each run lays out an Aircraft in a scratch directory, builds a command line from a table row,
// runs it, and compares the exit code, stderr, a part of stdout and chosen pixels. Expected texts
// carry names such as $CFG, which substituted() turns into the paths of that run just before
// comparing. The two tests at the end use the native backend alone, for runs that do not fit the
// table.
enum class Backend { native, emulated };

// Each background bitmap gets a colour of its own, so a single pixel tells which file was picked.
// kMarked is what the probes expect inside a placeholder, and kNeutral where there is neither a
// bitmap nor a background_color.
const Rgb kFace{90, 90, 90}, kGreen{0, 90, 0}, kBlue{0, 0, 120}, kNightRed{60, 0, 0}, kMarked{255, 0, 255},
    kNeutral{128, 128, 128};

// Puts a module into the gauges folder under the name `as`, which may hold a folder, as in
// "Avionics/Brevanolis"; hence the parent is created first. The extension is appended as text,
// because "Radio Stack.v2" has a dot that replace_extension would take for the start of one. An
// emulated module needs only its link.
void link_module(const fs::path& gauges, const std::string& as, const std::string& module, Backend backend) {
    fs::create_directories((gauges / as).parent_path());
    if (backend == Backend::emulated) {
        fs::create_symlink(fs::path(GAU_DIR) / (module + ".gau"), gauges / (as + ".gau"));
        return;
    }
    fs::create_symlink(fs::path(NATIVE_MODULE_DIR) / (module + ".so"), gauges / (as + ".so"));
    // A native build's face, plain, so that where the gauge is drawn is plain too.
    bool radio = module == "Brevanolis";
    // The bitmap folder has the name of the link without its extension and sits beside it, so a
    // module linked under another name needs its own folder too.
    fs::create_directories(gauges / as);
    // The two modules look for different bitmap names and have faces of different heights: 366 for
    // Brevanolis and 180 otherwise, both 418 wide.
    write_file(gauges / as / (radio ? "3000.bmp" : "1600.bmp"),
               make_bmp_file(make_dib(solid(418, radio ? 366 : 180, kFace), 8)));
}

// An aircraft's folders around the fixture: panel/panel.cfg with its bitmaps, and a gauges
// folder holding the two modules (also under other names and in a folder), XML gauge sets
// and a panel-folder .cab.
struct Aircraft {
    ScratchDir dir;
    fs::path cfg;
    // The panel folder is made here, while the gauges folder comes into being with the first
    // link_module call. The files written straight into gauges must therefore come after the
    // links, since an ofstream creates no folders and would fail without a word.
    Aircraft(const std::string& fixture, Backend backend) {
        fs::path panel = dir.path() / "panel", gauges = dir.path() / "gauges";
        fs::create_directories(panel);
        fs::copy_file(fs::path(PANEL_FIXTURE_DIR) / fixture, panel / "panel.cfg");
        cfg = panel / "panel.cfg";
        write_file(panel / "back.bmp", make_bmp_file(make_dib(solid(200, 100, kGreen), 8)));
        // The bitmaps share one size, 200 by 100, so choosing another resolution or the night
        // picture changes the colour but not the aspect a window's height may be taken from.
        write_file(panel / "back_1024.bmp", make_bmp_file(make_dib(solid(200, 100, kBlue), 24)));
        write_file(panel / "back_1024_night.bmp", make_bmp_file(make_dib(solid(200, 100, kNightRed), 24)));
        link_module(gauges, "Brevanolis", "Brevanolis", backend);
        link_module(gauges, "TESMORA", "TESMORA", backend);
        link_module(gauges, "Radio Stack.v2", "Brevanolis", backend);
        link_module(gauges, "Avionics/Brevanolis", "Brevanolis", backend);
        // Four bytes are enough here, because the expected warnings only name the set and say that
        // it is not run.
        std::ofstream(gauges / "Cessna172.cab") << "MSCF";
        fs::create_directories(gauges / "Autopilot");
        std::ofstream(gauges / "Autopilot" / "ap_panel.xml") << "<Gauge Name=\"AP_Panel\"/>";
        // The capitals in the extension are deliberate test input: the panel line names
        // 'Panel_Local', and the warning is expected to give the file as it is spelled on disk.
        std::ofstream(panel / "Panel_Local.CAB") << "MSCF";
        // These 23 bytes, 0x17, are the length quoted by kBroken, so a change to this text changes
        // the expected message. The file is there for both backends, which must report it alike.
        std::ofstream(gauges / "Broken.gau") << "MZ this is not a module";
    }
};

struct Probe {
    int x, y;
    Rgb colour;
    bool equal = true;  // false: anything but `colour`
};

// Rows are aggregates and may stop early, with the rest at their defaults. A row that ends after
// `out` thus has width 0 and expects no picture at the -o path.
struct Idiom {
    const char* name;
    const char* fixture;
    std::vector<std::string> args;  // after `render --panel CFG --gauges GAUGES -o OUT`, or an info command
    int exit_code;
    std::string err;  // every line but the renderer's notes; $CFG, $GAUGES, $PANEL, $DIR stand for the paths
    std::string out;  // a part of stdout
    int width = 0, height = 0;  // of the picture, when one is written
    std::vector<Probe> probes;
    int warning_lines = -1;  // when not -1: `err` is not compared, stderr has this many placeholder warnings
};

// Replaces every occurrence of each name. The search goes on after the inserted path, so a path
// that happened to contain the name would not be expanded again without end. Other words with a
// dollar sign, such as $VC01 in the virtual cockpit rows, are left as they are.
std::string substituted(std::string text, const Aircraft& a) {
    const std::pair<std::string, std::string> names[] = {{"$CFG", a.cfg.string()},
                                                         {"$GAUGES", (a.dir.path() / "gauges").string()},
                                                         {"$PANEL", (a.dir.path() / "panel").string()},
                                                         {"$DIR", a.dir.path().string()}};
    for (const auto& [from, to] : names)
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// stderr without the renderer's notes on bitmaps a native build lacks.
std::string without_render_notes(const std::string& err) {
    // Only lines that start with "warning: gauge" are dropped. Warnings about the panel begin with
    // the path of the cfg, as in "$CFG:6: warning: gauge01", and so are kept for the comparison.
    // Each kept line is given a line end again, which getline took off.
    std::istringstream in(err);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("warning: gauge", 0) != 0) kept += line + "\n";
    return kept;
}

// The backend is part of the parameter and not of the row, so whatever a row states has to hold
// for both. That is why faces are probed as "not the background" and the renderer's own notes are
// filtered out.
class PanelIdiom : public ::testing::TestWithParam<std::tuple<Backend, Idiom>> {};

TEST_P(PanelIdiom, GivesItsOutcome) {
    auto [backend, idiom] = GetParam();
    // A symlink can be created to a target that does not exist, so a missing build would otherwise
    // show up later as unexpected placeholders. The check stops the test with the name of the
    // module instead.
    if (backend == Backend::emulated) {
        for (const char* m : {"Brevanolis.gau", "TESMORA.gau"}) {
            ASSERT_TRUE(fs::exists(fs::path(GAU_DIR) / m)) << GAU_DIR << "/" << m << " not built";
        }
    }
    Aircraft aircraft(idiom.fixture, backend);
    std::string out = aircraft.dir / "out.png";
    std::vector<std::string> args;
    // A row whose first argument is "info" runs that command. The word is already in the list, so
    // the copy starts one past it, and no -o is passed. All other rows are render runs, with their
    // arguments added after the common ones.
    if (!idiom.args.empty() && idiom.args[0] == "info") {
        args = {"info", "--panel", aircraft.cfg.string(), "--gauges", aircraft.dir / "gauges"};
        args.insert(args.end(), idiom.args.begin() + 1, idiom.args.end());
    } else {
        args = {"render", "--panel", aircraft.cfg.string(), "--gauges", aircraft.dir / "gauges", "-o", out};
        args.insert(args.end(), idiom.args.begin(), idiom.args.end());
    }
    CommandResult r = run_gaugehost(args);
    EXPECT_EQ(r.exit_code, idiom.exit_code) << r.err;
    std::string err = without_render_notes(r.err);
    // For rows with many placeholders the lines are counted and not spelled out. Each line falls
    // into one of two groups, and the second must stay empty, so an unrelated message fails the
    // row as well: FortyGaugeLines wants 38 placeholder warnings and nothing else.
    if (idiom.warning_lines >= 0) {
        std::istringstream in(err);
        int placeholders = 0, others = 0;
        for (std::string line; std::getline(in, line);)
            (line.find(": warning: gauge") != std::string::npos &&
                     line.find("; drawn as a placeholder") != std::string::npos
                 ? placeholders
                 : others)++;
        EXPECT_EQ(placeholders, idiom.warning_lines) << err;
        EXPECT_EQ(others, 0) << err;
    } else {
        EXPECT_EQ(err, substituted(idiom.err, aircraft));
    }
    EXPECT_NE(r.out.find(substituted(idiom.out, aircraft)), std::string::npos) << r.out;
    // This looks at the exact -o path. With --window all the pictures get numbered names such as
    // out-00.png, so that row also leaves the size at 0 although it does draw.
    if (idiom.width == 0) {
        EXPECT_FALSE(fs::exists(out)) << "no picture is drawn";
        return;
    }
    Image p = read_png(out);
    // The size checks are ASSERTs because the probes read fixed coordinates, which may lie outside
    // a picture of the wrong size.
    ASSERT_EQ(p.width, idiom.width);
    ASSERT_EQ(p.height, idiom.height);
    for (const Probe& probe : idiom.probes) {
        const Rgb& got = p.at(probe.x, probe.y);
        if (probe.equal)
            EXPECT_EQ(got, probe.colour) << "at " << probe.x << "," << probe.y;
        else
            EXPECT_NE(got, probe.colour) << "at " << probe.x << "," << probe.y;
    }
}

// The tail shared by the messages about a missing module, to be put straight after the quoted
// name. It and kBroken must stand above kIdioms, whose rows are built from them during static
// initialisation.
const std::string kNoModule = " (.gau or .so) in $GAUGES or $PANEL; drawn as a placeholder\n";
// `level` is "warning: " in a normal run and empty under --strict, where the same problem is
// reported as an error. The numbers follow from the 23 bytes of Broken.gau: a field of 4 bytes at
// 0x3c needs at least 0x40, or 64, bytes, and the file ends at 0x17.
std::string kBroken(const std::string& level) {
    return "$CFG:9: " + level +
           "gauge04: Broken does not load: Broken.gau: truncated or malformed file: DOS header e_lfanew at offset 0x3c "
           "(0x4 bytes) lies past the end of the file (0x17 bytes); drawn as a placeholder\n";
}

// A drawn gauge shows its face (native) or its faceplate (emulated), never the background.
Probe gauge_at(int x, int y, Rgb background) { return Probe{x, y, background, false}; }

// Probes in pairs fix an edge: in the missing module row 569,139 is still marked and 570,140 is
// background. Sizes left out follow an aspect. A window 400 wide over the 200 by 100 bitmap
// becomes 400 * 100 / 200 = 200 high, and a gauge 221 wide with a native size of 418x366 becomes
// 221 * 366 / 418 = 193.5, listed as 194. Rows without --window expect [Window00]. Under --strict
// the missing module row gives the same texts without "warning: " and exits with 2.
const Idiom kIdioms[] = {
    // CRLF, // and ; comments, spaces around =, a module name with spaces and dots, a
    // parameter after the height, an 8-bit background stretched, window numbers with a gap.
    {"Everyday", "everyday.cfg", {}, 0, "",
     "[Window00] Main Panel, 640x320, file=back.bmp, 1 gauge(s), 0 placeholder(s)", 640, 320,
     {{600, 300, kGreen}, {5, 5, kGreen}, gauge_at(12 + 104, 8 + 91, kGreen), {12 + 210, 8 + 91, kGreen}}},
    {"WindowNumberAfterAGap", "everyday.cfg", {"--window", "5"}, 0, "", "[Window05], 418x366, background_color 0,0,48", 418,
     366, {gauge_at(209, 183, Rgb{0, 0, 48})}},
    {"EveryWindowToItsOwnFile", "everyday.cfg", {"--window", "all"}, 0, "",
     "out-00.png: [Window00] Main Panel, 640x320, file=back.bmp, 1 gauge(s), 0 placeholder(s)\nwrote $DIR/out-05.png: "
     "[Window05], 418x366"},
    {"MissingModulesAreMarkedPlaceholders", "missing_module.cfg", {}, 0,
     "$CFG:6: warning: gauge01: no module 'Cessna'" + kNoModule + "$CFG:7: warning: gauge02: no module 'Sounds'" +
         kNoModule +
         "$CFG:8: warning: gauge03: Brevanolis declares no gauge 'COM1' (it declares 'Brevanolis'); drawn as a "
         "placeholder\n" +
         kBroken("warning: "),
     "1 gauge(s), 4 placeholder(s)", 640, 480,
     {{450, 20, kMarked}, {569, 139, kMarked}, {570, 140, kGreen}, {450, 200, kMarked}, {549, 259, kMarked},
      {550, 260, kGreen}, gauge_at(209, 183, kGreen), {460, 150, kGreen}, {450, 320, kMarked}, {529, 399, kMarked}}},
    {"StrictMakesEveryWarningAnError", "missing_module.cfg", {"--strict"}, 2,
     "$CFG:6: gauge01: no module 'Cessna'" + kNoModule + "$CFG:7: gauge02: no module 'Sounds'" + kNoModule +
         "$CFG:8: gauge03: Brevanolis declares no gauge 'COM1' (it declares 'Brevanolis'); drawn as a placeholder\n" +
         kBroken("") + "gaugehost: $CFG: [Window00] not drawn: 4 problems (--strict)\n",
     ""},
    // One value: the height from the background's aspect (200 x 100), or square without one.
    {"SizeMmWithOneValue", "size_one_value.cfg", {}, 0, "", "400x200", 400, 200,
     {{399, 199, kGreen}, gauge_at(100, 88, kGreen)}},
    {"SizeMmWithOneValueAndNoBitmapIsSquare", "size_one_value.cfg", {"--window", "1"}, 0, "",
     "300x300, background_color 10,10,10", 300, 300, {{299, 299, Rgb{10, 10, 10}}}},
    {"FortyGaugeLines", "many_gauges.cfg", {}, 0, "", "2 gauge(s), 38 placeholder(s)", 1024, 768,
     {gauge_at(600 + 209, 10 + 183, kGreen), gauge_at(600 + 104, 380 + 45, kGreen), {20, 20, kMarked},
      {20 + 95 + 89, 20 + 6 * 95 + 89, kMarked}, {1000, 700, kGreen}},
     38},
    {"ModulesInFolders", "module_in_folder.cfg", {}, 0, "", "3 gauge(s), 0 placeholder(s)", 500, 400,
     {gauge_at(10 + 209, 10 + 183, Rgb{}), gauge_at(250 + 104, 200 + 91, Rgb{}), gauge_at(50, 240, Rgb{}),
      {499, 399, Rgb{}}}},
    // The sound-gauge idiom (0,0,,, PARAM), a width without height, a height without width.
    {"EmptyFieldsAreNotGiven", "empty_fields.cfg", {}, 0, "", "3 gauge(s)", 700, 500,
     {gauge_at(417, 365, Rgb{}), {418, 10, Rgb{}}, gauge_at(450 + 220, 80 + 193, Rgb{}), {450 + 221, 80, Rgb{}},
      gauge_at(113, 300 + 99, Rgb{}), {114, 300 + 99, Rgb{}}}},
    {"InfoShowsParameters", "empty_fields.cfg", {"info"}, 0, "",
     "gauge01 (line 5) Brevanolis!Brevanolis at 450,80, 221x194 (native 418x366): $GAUGES/Brevanolis."},
    {"MissingBackgroundIsItsColour", "missing_background.cfg", {}, 0,
     "$CFG:2: warning: no background bitmap $PANEL/Panel_Main.bmp; filled with background_color\n",
     "background_color 20,40,60", 640, 480, {{600, 460, Rgb{20, 40, 60}}, gauge_at(100 + 209, 50 + 183, Rgb{20, 40, 60})}},
    {"MissingBackgroundWithoutColourIsNeutral", "missing_background.cfg", {"--window", "1"}, 0,
     "$CFG:8: warning: no background bitmap $PANEL/nothere.bmp; filled with a neutral grey\n", "100x100", 100, 100,
     {{50, 50, kNeutral}}},
    {"VirtualCockpitOnlyIsNamed", "vc_only.cfg", {}, 2,
     "gaugehost: $CFG: no [WindowNN] section; virtual cockpit only: [VCockpit01] (texture $VC01), [VCockpit02] "
     "(texture $VC02) (see info --panel)\n",
     ""},
    // info lists a window render would refuse, and exits as render does.
    {"InfoOfAWindowWithErrorsExitsAsRender", "escaping_paths.cfg", {"info"}, 2,
     "gaugehost: $CFG: 1 window not drawable: errors, listed above\n", "  problems:\n    $CFG:3: '..\\..\\..\\Windows"},
    {"InfoStrictCountsWarnings", "missing_module.cfg", {"info", "--strict"}, 2,
     "gaugehost: $CFG: 1 window not drawable: problems (--strict), listed above\n", "$CFG:6: warning: gauge01"},
    {"VirtualCockpitOnlyIsListed", "vc_only.cfg", {"info"}, 0, "",
     "[VCockpit01] (line 2): virtual cockpit, texture '$VC01', size_mm 512,512, pixel size 512x512, 2 gauge "
     "line(s), not drawn by the preview\n  gauge00 (line 9) Brevanolis!Brevanolis at 0,0 size 418x366\n"},
    {"DayBackground", "resolutions.cfg", {}, 0, "", "file=back.bmp", 640, 320, {{600, 300, kGreen}}},
    {"Background1024", "resolutions.cfg", {"--resolution", "1024"}, 0, "", "file_1024=back_1024.bmp", 640, 320,
     {{600, 300, kBlue}}},
    {"NightBackground", "resolutions.cfg", {"--night"}, 0, "", "file_1024_night=back_1024_night.bmp", 640, 320,
     {{600, 300, kNightRed}}},
    // Bitmaps and modules alike: leaving the folder, or an absolute path, is refused.
    {"PathsLeavingTheirFolderAreRefused", "escaping_paths.cfg", {}, 2,
     "$CFG:3: '..\\..\\..\\Windows\\win.ini' leaves the panel folder; only paths inside it are read (--root DIR reads them inside the simulator's folder)\n"
     "$CFG:5: '..\\..\\Modules\\Brevanolis' leaves the gauges folder; only paths inside it are read (--root DIR reads them inside the simulator's folder)\n"
     "$CFG:6: '/usr/lib/Brevanolis' is an absolute path; only paths inside the gauges folder are read\n"
     "$CFG:7: 'C:\\FS2002\\Gauges\\Brevanolis' is an absolute path; only paths inside the gauges folder are read\n"
     "$CFG:8: '/etc/hostname' is an absolute path; only paths inside the panel folder are read\n"
     "gaugehost: $CFG: [Window00] not drawn: 5 errors\n",
     ""},
    {"XmlGaugeSetsSayWhatTheyAre", "xml_sets.cfg", {}, 0,
     "$CFG:4: warning: gauge00: 'Cessna172' is an XML gauge set ($GAUGES/Cessna172.cab), which the preview does not "
     "run; drawn as a placeholder\n"
     "$CFG:5: warning: gauge01: 'Autopilot' is an XML gauge set ($GAUGES/Autopilot/), which the preview does not "
     "run; drawn as a placeholder\n"
     "$CFG:6: warning: gauge02: 'Panel_Local' is an XML gauge set ($PANEL/Panel_Local.CAB), which the preview does "
     "not run; drawn as a placeholder\n",
     "1 gauge(s), 3 placeholder(s)", 640, 480, {{10, 10, kMarked}, {150, 10, kMarked}, {10, 200, kMarked}}},
    {"ByteOrderMark", "bom.cfg", {}, 0, "", "[Window00], 418x366", 418, 366, {gauge_at(209, 183, Rgb{})}},
    // Every problem of the drawn window in one run, errors first; the other window's in one line.
    {"SeveralFaultsInOneRun", "several_faults.cfg", {}, 2,
     "$CFG:2: size_mm width: '64O' is not a whole number\n"
     "$CFG:4: gauge00 y: '1O' is not a whole number\n"
     "$CFG:5: gauge01: 'Brevanolis' is not Module!Gauge\n"
     "$CFG:7: gauge03 width: 0 is outside 1 to 4096\n"
     "$CFG:6: warning: gauge02: no module 'Cessna'" + kNoModule +
         "$CFG:8: warning: unknown key 'zoom' in [Window00] (ignored)\n"
         "$CFG: not drawn here: [Window01] 2 errors (--window N or info --panel shows them)\n"
         "gaugehost: $CFG: [Window00] not drawn: 4 errors\n",
     ""},
    {"TheOtherWindowOfSeveralFaults", "several_faults.cfg", {"--window", "1"}, 2,
     "$CFG:10: [Window01] has no size_mm and no background bitmap to size it\n"
     "$CFG:11: size_mm width: 'abc' is not a whole number\n"
     "$CFG:12: gauge00 x: 'a' is not a whole number\n"
     "$CFG: not drawn here: [Window00] 4 errors, 1 warning (--window N or info --panel shows them)\n"
     "gaugehost: $CFG: [Window01] not drawn: 3 errors\n",
     ""},
    {"AnotherWindowsFaultsStopOnlyThatWindow", "several_faults.cfg", {"--window", "2"}, 0,
     "$CFG: not drawn here: [Window00] 4 errors, 1 warning; [Window01] 2 errors (--window N or info --panel shows "
     "them)\n",
     "[Window02], 100x50, background_color 0,0,80", 100, 50, {{99, 49, Rgb{0, 0, 80}}}},
    {"GapInWindowTitles", "titles_gap.cfg", {}, 0,
     "$CFG:4: warning: [Window Titles] has no Window02: the simulator stops there and lists no window from here on\n",
     "[Window00] Main Panel", 418, 366, {}},
    {"Fs98ModuleDotGauge", "fs98.cfg", {}, 0,
     "$CFG:4: warning: gauge00: 'Brevanolis.Brevanolis' is the FS98 form Module.Gauge, read as "
     "'Brevanolis!Brevanolis'\n",
     "1 gauge(s)", 418, 366, {gauge_at(209, 183, Rgb{})}},
};

// Combine pairs every row with both backends, so a new row in kIdioms is two tests.
INSTANTIATE_TEST_SUITE_P(Fixtures, PanelIdiom,
                         ::testing::Combine(::testing::Values(Backend::native, Backend::emulated),
                                            ::testing::ValuesIn(kIdioms)),
                         [](const auto& info) {
                             // gtest wants test names that are unique and made of letters, digits
                             // and underscores. The backend in front keeps the two runs of a row
                             // apart, as in NativeEveryday and EmulatedEveryday.
                             return std::string(std::get<0>(info.param) == Backend::native ? "Native" : "Emulated") +
                                    std::get<1>(info.param).name;
                         });

// A refused window is said and the others are still drawn; the exit code says one was not.
TEST(PanelWindowBounds, EveryWindowDrawsThoseWithoutErrors) {
    // Two of the three windows in this fixture have errors and [Window02] is sound, so the one run
    // covers both outcomes.
    Aircraft faulty("several_faults.cfg", Backend::native);
    CommandResult r = run_gaugehost({"render", "--panel", faulty.cfg.string(), "--gauges", faulty.dir / "gauges",
                                     "-o", faulty.dir / "w.png", "--window", "all"});
    EXPECT_EQ(r.exit_code, 2);
    // The window number goes before the extension, so w.png becomes w-02.png. The refused windows
    // must leave no file at all, not an empty or partly drawn one.
    EXPECT_EQ(read_png(faulty.dir / "w-02.png").width, 100);
    EXPECT_FALSE(fs::exists(faulty.dir / "w-00.png"));
    EXPECT_FALSE(fs::exists(faulty.dir / "w-01.png"));
    // Each refused window has its own line without the "gaugehost: " prefix being required here;
    // the total is asked for separately, with the prefix, as 2 of 3.
    EXPECT_NE(r.err.find(faulty.cfg.string() + ": [Window01] not drawn: 3 errors\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gaugehost: " + faulty.cfg.string() + ": 2 of 3 windows not drawn\n"), std::string::npos)
        << r.err;
}

// Loading is bounded: lines past limits::kWindowGauges modules are placeholders, each said.
TEST(PanelWindowBounds, ModulesPastTheBoundAreDrawnAsPlaceholders) {
    // The fixture only serves to set up the folders. Opening the same path for writing empties its
    // panel.cfg, and the text below takes its place.
    Aircraft aircraft("bom.cfg", Backend::native);
    std::ofstream cfg(aircraft.cfg);
    cfg << "[Window00]\nsize_mm=640,480\n";
    // All 66 lines name the same module, and the last two must still be turned away, so the bound
    // counts gauge lines and not distinct modules. The x position and the number differ on each
    // line, so none is a repeat of another.
    for (int i = 0; i < 66; ++i) cfg << "gauge" << i << "=Brevanolis!Brevanolis, " << i << ", 0, 20\n";
    // Closing writes out what is still buffered; without it gaugehost could read a file cut short.
    cfg.close();
    CommandResult r = run_gaugehost({"render", "--panel", aircraft.cfg.string(), "--gauges", aircraft.dir / "gauges",
                                     "-o", aircraft.dir / "w.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("64 gauge(s), 2 placeholder(s)"), std::string::npos) << r.out;
    for (int line : {67, 68})
        EXPECT_NE(r.err.find(aircraft.cfg.string() + ":" + std::to_string(line) + ": warning: gauge" +
                             std::to_string(line - 3) +
                             ": more than 64 modules in one window; drawn as a placeholder\n"),
                  std::string::npos)
            << r.err;
}

}  // namespace
}  // namespace tool_tests
