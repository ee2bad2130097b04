// panel.cfg reading: what a real file's lines give, what is only a warning, and each bad
// line as one problem of the section it is in, naming the file and its line.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/panel/panel_cfg.h"

namespace tool_tests {
namespace {

using host::InputError;
using host::panel::PanelConfig;
using host::panel::parse_panel_cfg;
using host::panel::Problem;

// Renders problems as the full lines a user would read, file name and line number included, so
// that the tests compare text, position and level in one go.
std::vector<std::string> lines_of(const PanelConfig& c, const std::vector<Problem>& problems) {
    std::vector<std::string> lines;
    for (const Problem& p : problems) lines.push_back(host::panel::problem_line(c.name, p));
    return lines;
}

TEST(PanelCfg, ReadsWindowsGaugeLinesAndTitlesWithCommentsAndAnyCase) {
    PanelConfig c = parse_panel_cfg(
        "// An aircraft's panel\r\n"
        "[Window Titles]\n"
        "Window00=Main Panel\n"
        "window01 = Radios ; the stack\n"
        "\n"
        "[WINDOW00]\n"
        "FILE=back.bmp\n"
        "Size_MM = 640, 480  // design units\n"
        "position=7\n"
        "visible=0\n"
        "ident=MAIN_PANEL\n"
        "gauge00=Brevanolis!Brevanolis, 10, -20\n"
        "Gauge01 = TESMORA!TESMORA , 420 , 0 , 210\n"
        "gauge02=TESMORA!TESMORA,1,2,30,40\n"
        "background_color = 16, 32, 48\n"
        "file_1024=Panels\\Back 1024.bmp\n"
        "[Window01]\n"
        "size_mm=100,50\n",
        "p.cfg");
    EXPECT_TRUE(c.problems.empty());
    ASSERT_EQ(c.windows.size(), 2u);
    const auto& w = c.windows[0];
    EXPECT_TRUE(w.problems.empty()) << lines_of(c, w.problems).front();
    EXPECT_EQ(w.number, 0);
    EXPECT_EQ(w.line, 6);
    // Titles are joined to windows by number, although their section comes before the windows
    // exist. The second title is cut at the ';' comment and trimmed.
    EXPECT_EQ(w.title, "Main Panel");
    EXPECT_EQ(c.windows[1].title, "Radios");
    // Backgrounds keep the order of the file. Keys are lowered to "file" and "file_1024", while
    // the value keeps its case and its space and only has its backslash turned into a slash.
    ASSERT_EQ(w.backgrounds.size(), 2u);
    EXPECT_EQ(w.backgrounds[0].key, "file");
    EXPECT_EQ(w.backgrounds[0].file, "back.bmp");
    EXPECT_EQ(w.backgrounds[0].line, 7);
    EXPECT_EQ(w.backgrounds[1].key, "file_1024");
    EXPECT_EQ(w.backgrounds[1].file, "Panels/Back 1024.bmp");
    EXPECT_EQ(w.background_color, (host::render::Rgb{16, 32, 48}));
    EXPECT_EQ(w.size_width, 640);
    EXPECT_EQ(w.size_height, 480);
    EXPECT_EQ(w.position, 7);
    EXPECT_FALSE(w.visible);
    EXPECT_EQ(w.ident, "MAIN_PANEL");
    ASSERT_EQ(w.gauges.size(), 3u);
    EXPECT_EQ(w.gauges[0].key, "gauge00");
    EXPECT_EQ(w.gauges[0].module, "Brevanolis");
    EXPECT_EQ(w.gauges[0].gauge, "Brevanolis");
    EXPECT_EQ(w.gauges[0].x, 10);
    EXPECT_EQ(w.gauges[0].y, -20);
    // A size that was not given stays an empty optional rather than 0. With a single number after
    // x and y, as in gauge01, that number is the width and the height stays empty.
    EXPECT_FALSE(w.gauges[0].width);
    EXPECT_EQ(w.gauges[1].key, "gauge01");
    EXPECT_EQ(w.gauges[1].module, "TESMORA");
    EXPECT_EQ(w.gauges[1].line, 13);
    EXPECT_EQ(w.gauges[1].width, 210);
    EXPECT_FALSE(w.gauges[1].height);
    EXPECT_EQ(w.gauges[2].width, 30);
    EXPECT_EQ(w.gauges[2].height, 40);
    EXPECT_EQ(c.windows[1].size_width, 100);
    // [Window01] has no visible= line, so this checks the default.
    EXPECT_TRUE(c.windows[1].visible);

    // The result points into c.windows, so the config must outlive it. The empty choice gives
    // [Window00] even though that window says visible=0.
    EXPECT_EQ(host::panel::choose_windows(c, {}), std::vector<const host::panel::Window*>{&c.windows[0]});
    EXPECT_EQ(host::panel::choose_windows(c, {.number = 1}), std::vector<const host::panel::Window*>{&c.windows[1]});
    EXPECT_EQ(host::panel::choose_windows(c, {.all = true}).size(), 2u);
}

// The forms real files use: each line as the simulator reads it.
struct GaugeForm {
    const char* name;
    const char* line;  // after "gauge00="
    const char* module;
    const char* gauge;
    int x, y;
    // Empty when the field is left out or blank, which is different from any number a line could
    // give.
    std::optional<int> width, height;
    // Whatever follows the height field, with its own commas kept; "" when there is nothing.
    const char* parameter;
    const char* warning;  // the window's one problem, or ""
};

class PanelCfgGaugeForm : public ::testing::TestWithParam<GaugeForm> {};

TEST_P(PanelCfgGaugeForm, ReadsAsTheSimulatorDoes) {
    const GaugeForm& f = GetParam();
    PanelConfig c = parse_panel_cfg(std::string("[Window00]\ngauge00=") + f.line + "\n", "p.cfg");
    ASSERT_EQ(c.windows.size(), 1u);
    const auto& w = c.windows[0];
    // Must be fatal, because the next lines read gauges[0]. The streamed front() is evaluated only
    // on failure, when the window's problem line explains why the gauge is missing.
    ASSERT_EQ(w.gauges.size(), 1u) << lines_of(c, w.problems).front();
    const auto& g = w.gauges[0];
    EXPECT_EQ(g.module, f.module);
    EXPECT_EQ(g.gauge, f.gauge);
    EXPECT_EQ(g.x, f.x);
    EXPECT_EQ(g.y, f.y);
    EXPECT_EQ(g.width, f.width);
    EXPECT_EQ(g.height, f.height);
    EXPECT_EQ(g.parameter, f.parameter);
    // Compares the complete list, so a row with no warning also proves that the form is accepted
    // silently.
    EXPECT_EQ(lines_of(c, w.problems),
              std::string(f.warning).empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{std::string("p.cfg:2: warning: ") + f.warning});
}

// Fields are taken by position, so blanks count: in "0,0,,, ./sound/set.ini" the width and height
// are blank and the path is the parameter. Blank coordinates read as 0. Parameter pieces are
// trimmed and joined again, so "a, b,c" becomes "a,b,c". A dot separates module and gauge only
// when there is no '!', so "Radio Stack.v2" stays whole. In ".\Avionics\..\Radios" the ".."
// cancels the folder before it, and "Radios" is left.
INSTANTIATE_TEST_SUITE_P(
    Lines, PanelCfgGaugeForm,
    ::testing::Values(
        GaugeForm{"Plain", "A!B, 1, 2", "A", "B", 1, 2, {}, {}, "", ""},
        GaugeForm{"SoundGauge", "Sounds!player, 0,0,,, ./sound/set.ini", "Sounds", "player", 0, 0, {}, {},
                  "./sound/set.ini", ""},
        GaugeForm{"HeightLeftOut", "Switches!Master, 24,80,221,,CP", "Switches", "Master", 24, 80, 221, {}, "CP", ""},
        GaugeForm{"WidthLeftOut", "A!B, 5, 6, , 40", "A", "B", 5, 6, {}, 40, "", ""},
        GaugeForm{"EmptyCoordinates", "A!B, , ", "A", "B", 0, 0, {}, {}, "", ""},
        GaugeForm{"ParameterWithCommas", "A!B, 1, 2, 3, 4, a, b,c", "A", "B", 1, 2, 3, 4, "a,b,c", ""},
        GaugeForm{"NameWithSpacesAndDots", " Radio Stack.v2 ! Nav 1 ,1,2", "Radio Stack.v2", "Nav 1", 1, 2, {}, {},
                  "", ""},
        GaugeForm{"ModuleInAFolder", "Avionics\\Radios!Nav1, 1, 2", "Avionics/Radios", "Nav1", 1, 2, {}, {}, "", ""},
        GaugeForm{"FolderNormalised", ".\\Avionics\\..\\Radios!Nav1, 1, 2", "Radios", "Nav1", 1, 2, {}, {}, "", ""},
        GaugeForm{"Fs98Form", "Cessna.Attitude, 1, 2", "Cessna", "Attitude", 1, 2, {}, {}, "",
                  "gauge00: 'Cessna.Attitude' is the FS98 form Module.Gauge, read as 'Cessna!Attitude'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelCfg, UnknownSectionsAndKeysAreWarningsOfTheirSection) {
    // The lines are numbered 1 to 13 in the order written, and the messages below depend on that.
    // [Weather] is 1, the first [Window00] is 3, its repeat is 10, the header without a bracket is
    // 12 and [Window123] is 13. Adding a line here shifts the expected numbers.
    PanelConfig c = parse_panel_cfg(
        "[Weather]\n"
        "WIND=270\n"  // inside an unknown section: no second warning
        "[Window00]\n"
        "size_mm=10,10\n"
        "wind_speed=1.0\n"
        "stray text\n"
        "gauge00=A!B, 0, 0\n"
        "GAUGE00=A!C, 0, 0\n"
        "file=\n"
        "[window00]\n"
        "size_mm=x\n"  // in the ignored repeat: not read
        "[Window00\n"
        "[Window123]\n",
        "p.cfg");
    // Problems with a section header belong to the file, since there is no accepted window to hold
    // them. Problems with a line inside [Window00] go to that window's own list, checked further
    // down.
    EXPECT_EQ(lines_of(c, c.problems),
              (std::vector<std::string>{
                  "p.cfg:1: warning: unknown section '[Weather]' (ignored)",
                  "p.cfg:10: warning: [Window00] given again (first at line 3): the simulator reads only the first, "
                  "this one is ignored",
                  "p.cfg:12: warning: section header '[Window00' has no closing ']' (ignored, with the lines below it)",
                  "p.cfg:13: warning: window number: 123 is outside 0 to 99"}));
    // Neither the repeated header nor the unclosed or out-of-range ones may add a window.
    ASSERT_EQ(c.windows.size(), 1u);
    EXPECT_EQ(lines_of(c, c.windows[0].problems),
              (std::vector<std::string>{
                  "p.cfg:5: warning: unknown key 'wind_speed' in [Window00] (ignored)",
                  "p.cfg:6: warning: not a key=value line (ignored)",
                  "p.cfg:8: warning: 'gauge00' given again in [Window00] (first at line 7): the simulator reads the "
                  "first, this one is ignored",
                  "p.cfg:9: warning: file= names no bitmap (ignored)"}));
    // The first gauge00 wins, so the gauge is B and not the C of the later line; the key matches
    // in any case.
    ASSERT_EQ(c.windows[0].gauges.size(), 1u);
    EXPECT_EQ(c.windows[0].gauges[0].gauge, "B");
    // Still 10, with no error for the "x" in the repeated section, which shows that the repeat's
    // lines were skipped and not merged into the first.
    EXPECT_EQ(c.windows[0].size_width, 10);
}

// What real panels write beside the gauge lines: the simulator's own sections and keys, read
// where a preview can show them and otherwise taken without a word.
TEST(PanelCfg, TheSimulatorsOwnKeysAndSectionsReadWithoutAWarning) {
    PanelConfig c = parse_panel_cfg(
        "[Window Titles]\r\n"
        "Window00=Main Panel\r\n"
        "[Window00]\r\n"
        "file=panel.bmp\r\n"
        "size_mm=1024,768\r\n"
        "window_size_ratio=1.000\r\n"
        "position=7\r\n"
        "visible=1\r\n"
        "ident=MAIN_PANEL\r\n"
        "window_size= 1.000, 0.750\r\n"
        "window_pos= 0.000, 0.250\r\n"
        "zorder=3\r\n"
        "pixel_size=1024,576\r\n"
        "type=SPECIAL\r\n"
        "nomenu=1\r\n"
        "child_3d=1\r\n"
        "gauge00=Brevanolis!Brevanolis, 10, 20\r\n"
        "[Vcockpit01]\r\n"
        "Background_color=0,0,0\r\n"
        "size_mm=512,512\r\n"
        "pixel_size=512,512\r\n"
        "texture=$VC01\r\n"
        "[Views]\r\n"
        "VIEW_FORWARD_WINDOWS=MAIN_PANEL\r\n"
        "[Color]\r\n"
        "Day=255,255,255\r\n"
        "[Default View]\r\n"
        "X=0\r\n"
        "SIZE_X=8192\r\n",
        "p.cfg");
    EXPECT_EQ(lines_of(c, c.problems), std::vector<std::string>{});
    ASSERT_EQ(c.windows.size(), 1u);
    const auto& w = c.windows[0];
    EXPECT_EQ(lines_of(c, w.problems), std::vector<std::string>{});
    // These are optionals, and the checks below dereference them, so their presence is asserted
    // first.
    ASSERT_TRUE(w.screen_size && w.screen_pos && w.size_ratio && w.zorder && w.pixel_width);
    // Exact comparison is fine here because 1.0, 0.75, 0.0 and 0.25 all have exact binary forms.
    EXPECT_EQ(w.screen_size->x, 1.0);
    EXPECT_EQ(w.screen_size->y, 0.75);
    EXPECT_EQ(w.screen_pos->x, 0.0);
    EXPECT_EQ(w.screen_pos->y, 0.25);
    EXPECT_EQ(*w.size_ratio, 1.0);
    EXPECT_EQ(*w.zorder, 3);
    EXPECT_EQ(*w.pixel_width, 1024);
    EXPECT_EQ(w.pixel_height, 576);
    // A cockpit section has the same kind of fields and its own problem list, but is stored apart
    // from the windows.
    ASSERT_EQ(c.virtual_cockpits.size(), 1u);
    EXPECT_EQ(lines_of(c, c.virtual_cockpits[0].problems), std::vector<std::string>{});
    EXPECT_EQ(c.virtual_cockpits[0].pixel_width, 512);
}

// One slip in a small panel.cfg and the single line it must produce.
struct Misspelt {
    const char* name;
    const char* text;
    const char* message;  // the whole line
};

class PanelCfgMisspelt : public ::testing::TestWithParam<Misspelt> {};

// A slip of the keyboard is still ignored, as the simulator ignores it, but the warning says
// what was meant; a word that is near nothing gets no guess.
TEST_P(PanelCfgMisspelt, GetsTheNearestKnownWord) {
    PanelConfig c = parse_panel_cfg(GetParam().text, "p.cfg");
    // Gathers the problems of the file, of the windows and of the cockpits into one list, so a row
    // need not say which of them owns the warning.
    std::vector<std::string> lines = lines_of(c, c.problems);
    for (const auto* list : {&c.windows, &c.virtual_cockpits})
        for (const auto& w : *list) {
            std::vector<std::string> more = lines_of(c, w.problems);
            lines.insert(lines.end(), more.begin(), more.end());
        }
    // The list must hold exactly this line. A second warning anywhere, for instance for the keys
    // under a misspelt section, fails the row.
    EXPECT_EQ(lines, std::vector<std::string>{GetParam().message});
}

// The suggestion keeps the number that was typed, so "gage117" leads to "gauge117" and
// "[VCokpit02]" to "[VCockpit02]". It also depends on the section: "textures" suggests "texture"
// in a cockpit but nothing in a window. The last four rows are known keys with bad values. For
// these screen keys that is a warning, so the window is not lost; "nan" is refused as a number,
// and a ratio of 0 lies below the lowest allowed 0.01.
INSTANTIATE_TEST_SUITE_P(
    Words, PanelCfgMisspelt,
    ::testing::Values(
        Misspelt{"GaugeLetters", "[Window00]\nguage00=A!B,0,0\n",
                 "p.cfg:2: warning: unknown key 'guage00' in [Window00] (ignored); did you mean 'gauge00'?"},
        Misspelt{"GaugeKeepsItsNumber", "[Window00]\ngage117=A!B,0,0\n",
                 "p.cfg:2: warning: unknown key 'gage117' in [Window00] (ignored); did you mean 'gauge117'?"},
        Misspelt{"SizeKey", "[Window00]\nsize_m=10,10\n",
                 "p.cfg:2: warning: unknown key 'size_m' in [Window00] (ignored); did you mean 'size_mm'?"},
        Misspelt{"BackgroundKey", "[Window00]\nfile_1204=a.bmp\n",
                 "p.cfg:2: warning: unknown key 'file_1204' in [Window00] (ignored); did you mean 'file_1024'?"},
        Misspelt{"TextureOnlyInACockpit", "[Window00]\ntextures=x\n",
                 "p.cfg:2: warning: unknown key 'textures' in [Window00] (ignored)"},
        Misspelt{"TextureInACockpit", "[VCockpit01]\ntextures=x\n",
                 "p.cfg:2: warning: unknown key 'textures' in [VCockpit01] (ignored); did you mean 'texture'?"},
        Misspelt{"FarFromAnyKey", "[Window00]\nweather=1\n",
                 "p.cfg:2: warning: unknown key 'weather' in [Window00] (ignored)"},
        Misspelt{"WindowSection", "[Windw01]\nsize_mm=1\n",
                 "p.cfg:1: warning: unknown section '[Windw01]' (ignored); did you mean '[Window01]'?"},
        Misspelt{"CockpitSection", "[VCokpit02]\n",
                 "p.cfg:1: warning: unknown section '[VCokpit02]' (ignored); did you mean '[VCockpit02]'?"},
        Misspelt{"TitlesSection", "[Window Title]\n",
                 "p.cfg:1: warning: unknown section '[Window Title]' (ignored); did you mean '[Window Titles]'?"},
        Misspelt{"ViewsSection", "[View]\n",
                 "p.cfg:1: warning: unknown section '[View]' (ignored); did you mean '[Views]'?"},
        Misspelt{"TitleKey", "[Window Titles]\nWindw00=Main\n",
                 "p.cfg:2: warning: unknown key 'windw00' in [Window Titles] (ignored); did you mean 'Window00'?"},
        Misspelt{"BadScreenFractionIsOnlyAWarning", "[Window00]\nwindow_size=1.0\n",
                 "p.cfg:2: warning: window_size takes two numbers, X,Y (ignored)"},
        Misspelt{"ScreenFractionNotANumber", "[Window00]\nwindow_pos=0,nan\n",
                 "p.cfg:2: warning: window_pos: 'nan' is not a number (ignored)"},
        Misspelt{"RatioOutOfRange", "[Window00]\nwindow_size_ratio=0\n",
                 "p.cfg:2: warning: window_size_ratio: 0 is outside 0.01 to 100 (ignored)"},
        Misspelt{"PixelSizeOneField", "[Window00]\npixel_size=512\n",
                 "p.cfg:2: warning: pixel_size takes W,H (ignored)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelCfg, WarningsStopAfterTheirBoundWithOneLineSayingSo) {
    std::string text = "[Window00]\n";
    for (int i = 0; i < 1000; ++i) text += "junk" + std::to_string(i) + "=1\n";
    text += "size_mm=x\n";
    PanelConfig c = parse_panel_cfg(text, "p.cfg");
    std::vector<std::string> lines = lines_of(c, c.windows.at(0).problems);
    // Fatal, because the checks below index up to 65.
    ASSERT_EQ(lines.size(), 66u);
    EXPECT_EQ(lines[63], "p.cfg:65: warning: unknown key 'junk63' in [Window00] (ignored)");
    EXPECT_EQ(lines[64], "p.cfg:66: warning: more warnings left out");
    EXPECT_EQ(lines[65], "p.cfg:1002: size_mm width: 'x' is not a whole number") << "errors have a bound of their own";
}

TEST(PanelCfg, ByteOrderMarkAndCrlfAreRead) {
    // The three bytes in front of '[' are the UTF-8 byte order mark; left in place they would hide
    // the section header. The hex escape ends at '[' because that is not a hex digit, so a letter
    // from A to F must not be put right after it.
    PanelConfig c = parse_panel_cfg("\xEF\xBB\xBF[Window00]\r\nsize_mm=20\r\n", "p.cfg");
    EXPECT_TRUE(c.problems.empty());
    ASSERT_EQ(c.windows.size(), 1u);
    EXPECT_EQ(c.windows[0].size_width, 20);
    EXPECT_FALSE(c.windows[0].size_height) << "one value: the height comes from the bitmap";
}

// A title for Window00 does not create a window, so this file has a cockpit and nothing that
// choose_windows can return.
TEST(PanelCfg, VirtualCockpitsAreReadApartFromWindows) {
    PanelConfig c = parse_panel_cfg(
        "[Vcockpit01]\nsize_mm=512,512\ntexture=$VC01, 1\ngauge00=A!B,0,0,x\n[Window Titles]\nWindow00=Main\n",
        "p.cfg");
    EXPECT_TRUE(c.windows.empty());
    ASSERT_EQ(c.virtual_cockpits.size(), 1u);
    // The name is built in the standard spelling, not copied from the file, which wrote
    // "[Vcockpit01]".
    EXPECT_EQ(host::panel::section_name(c.virtual_cockpits[0]), "[VCockpit01]");
    // Only the first field of "$VC01, 1" is the texture name.
    EXPECT_EQ(c.virtual_cockpits[0].texture, "$VC01");
    EXPECT_EQ(lines_of(c, c.virtual_cockpits[0].problems),
              std::vector<std::string>{"p.cfg:4: gauge00 width: 'x' is not a whole number"});
    // With no window to choose, the error lists the cockpits that were found instead. FAIL()
    // records the failure and returns without throwing, so the catch below cannot swallow it.
    try {
        host::panel::choose_windows(c, {});
        FAIL();
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "p.cfg: no [WindowNN] section; virtual cockpit only: [VCockpit01] (texture $VC01) (see info --panel)");
    }
}

TEST(PanelCfg, AGapInWindowTitlesIsWarnedWhereTheSimulatorStops) {
    PanelConfig c = parse_panel_cfg("[Window Titles]\nWindow00=A\nWindow02=C\nWindow01=B\nWindow04=E\n", "p.cfg");
    EXPECT_EQ(lines_of(c, c.problems),
              std::vector<std::string>{"p.cfg:5: warning: [Window Titles] has no Window03: the simulator stops there "
                                       "and lists no window from here on"});
}

// A [Window00] with one bad line, and the error it must produce. The text must end in a newline
// because the test appends another section to it.
struct BadCfg {
    const char* name;
    const char* text;
    const char* message;  // the whole line
};

class PanelCfgRejected : public ::testing::TestWithParam<BadCfg> {};

// Each is an error of its window (which is then not drawn), and only of that window.
TEST_P(PanelCfgRejected, WithOneLineNamingFileAndLine) {
    // The good [Window01] added to every row shows that reading goes on after the error and that
    // the error does not spread.
    PanelConfig c = parse_panel_cfg(std::string(GetParam().text) + "[Window01]\nsize_mm=5,5\n", "panel.cfg");
    EXPECT_TRUE(c.problems.empty());
    ASSERT_EQ(c.windows.size(), 2u);
    std::vector<std::string> lines = lines_of(c, c.windows[0].problems);
    // Fatal, since the next checks read the first entry. It also holds each bad line to one error,
    // with no follow-up complaints.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], GetParam().message);
    // The level is checked separately because the printed line marks only warnings with a word; an
    // error has no label.
    EXPECT_EQ(c.windows[0].problems[0].level, Problem::Level::error);
    EXPECT_TRUE(c.windows[1].problems.empty());
}

// Text that does not parse and a number out of range give different messages: "-4" is read and
// then refused by its range, while the twenty nines are too large even for 64 bits and count as no
// whole number. Paths are judged after their ".." parts are resolved: in "a\..\..\x" the first
// ".." cancels "a" and the second leaves the folder. A drive prefix such as "D:" counts as
// absolute even without a slash. Messages quote the value as it was typed, except that control
// bytes are escaped, so they cannot act on a terminal.
INSTANTIATE_TEST_SUITE_P(
    Lines, PanelCfgRejected,
    ::testing::Values(
        BadCfg{"SizeNotANumber", "[Window00]\nsize_mm=64O,480\n",
               "panel.cfg:2: size_mm width: '64O' is not a whole number"},
        BadCfg{"SizeThreeFields", "[Window00]\nsize_mm=640,480,1\n", "panel.cfg:2: size_mm takes W[,H]"},
        BadCfg{"SizeZero", "[Window00]\nsize_mm=640,0\n", "panel.cfg:2: size_mm height: 0 is outside 1 to 4096"},
        BadCfg{"SizeHuge", "[Window00]\nsize_mm=99999999999999999999,1\n",
               "panel.cfg:2: size_mm width: '99999999999999999999' is not a whole number"},
        BadCfg{"GaugeXNotANumber", "[Window00]\nsize_mm=9,9\n\ngauge00=A!B, 1.5, 0\n",
               "panel.cfg:4: gauge00 x: '1.5' is not a whole number"},
        BadCfg{"GaugeNegativeHeight", "[Window00]\ngauge00=A!B, 1, 2, 3, -4\n",
               "panel.cfg:2: gauge00 height: -4 is outside 1 to 4096"},
        BadCfg{"GaugeTooFewFields", "[Window00]\ngauge00=A!B, 1\n",
               "panel.cfg:2: gauge00 takes Module!Gauge, x, y[, w[, h]]"},
        BadCfg{"GaugeNoBang", "[Window00]\ngauge00=Brevanolis, 1, 2\n",
               "panel.cfg:2: gauge00: 'Brevanolis' is not Module!Gauge"},
        BadCfg{"GaugeNoName", "[Window00]\ngauge00=A!, 1, 2\n", "panel.cfg:2: gauge00: no gauge name after '!'"},
        BadCfg{"ModuleEmpty", "[Window00]\ngauge00=!B, 1, 2\n", "panel.cfg:2: gauge line names no module before '!'"},
        BadCfg{"ModuleParent", "[Window00]\ngauge00=..!B, 1, 2\n",
               "panel.cfg:2: '..' leaves the gauges folder; only paths inside it are read (--root DIR reads them inside the simulator's folder)"},
        BadCfg{"ModuleEscapesAfterAFolder", "[Window00]\ngauge00=a\\..\\..\\x!B, 1, 2\n",
               "panel.cfg:2: 'a\\..\\..\\x' leaves the gauges folder; only paths inside it are read (--root DIR reads them inside the simulator's folder)"},
        BadCfg{"ModuleAbsolute", "[Window00]\ngauge00=/lib/A!B, 1, 2\n",
               "panel.cfg:2: '/lib/A' is an absolute path; only paths inside the gauges folder are read"},
        BadCfg{"ModuleDrive", "[Window00]\ngauge00=D:A!B, 1, 2\n",
               "panel.cfg:2: 'D:A' is an absolute path; only paths inside the gauges folder are read"},
        BadCfg{"BitmapEscapes", "[Window00]\nfile=../../x.bmp\n",
               "panel.cfg:2: '../../x.bmp' leaves the panel folder; only paths inside it are read (--root DIR reads them inside the simulator's folder)"},
        BadCfg{"BitmapAbsolute", "[Window00]\nfile_1024_night=\\\\server\\share\\x.bmp\n",
               "panel.cfg:2: '\\\\server\\share\\x.bmp' is an absolute path; only paths inside the panel folder are "
               "read"},
        BadCfg{"BitmapNamesOnlyTheFolder", "[Window00]\nfile=.\\\n",
               "panel.cfg:2: '.\\' names no file inside the panel folder"},
        BadCfg{"ColourOutOfRange", "[Window00]\nbackground_color=0,256,0\n",
               "panel.cfg:2: background_color green: 256 is outside 0 to 255"},
        BadCfg{"ColourTwoFields", "[Window00]\nbackground_color=0,0\n", "panel.cfg:2: background_color takes R,G,B"},
        BadCfg{"PositionOutOfRange", "[Window00]\nposition=9\n", "panel.cfg:2: position: 9 is outside 0 to 8"},
        BadCfg{"VisibleWord", "[Window00]\nvisible=yes\n", "panel.cfg:2: visible: 'yes' is not a whole number"},
        BadCfg{"ControlBytesEscaped", "[Window00]\nsize_mm=\x1b[2J,1\n",
               "panel.cfg:2: size_mm width: '\\x1b[2J' is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelCfg, ALongLineIsAnErrorOfItsWindowOnly) {
    PanelConfig c = parse_panel_cfg("[Window00]\n; " + std::string(5000, 'x') + "\n[Window01]\n", "p.cfg");
    EXPECT_EQ(lines_of(c, c.windows.at(0).problems),
              std::vector<std::string>{"p.cfg:2: line longer than 4096 bytes (ignored)"});
    EXPECT_TRUE(c.windows.at(1).problems.empty());
}

TEST(PanelCfg, MoreGaugeLinesThanTheBoundAreOneError) {
    std::string text = "[Window00]\n";
    for (int i = 0; i < 258; ++i) text += "gauge" + std::to_string(i) + "=A!B,0,0\n";
    PanelConfig c = parse_panel_cfg(text, "p.cfg");
    EXPECT_EQ(c.windows.at(0).gauges.size(), 256u);
    EXPECT_EQ(lines_of(c, c.windows[0].problems),
              (std::vector<std::string>{"p.cfg:258: more than 256 gauge lines in [Window00] (ignored)",
                                        "p.cfg:259: more than 256 gauge lines in [Window00] (ignored)"}));
}

TEST(PanelCfg, ChoosingAWindowThatIsNotThereNamesThoseThatAre) {
    // Empty sections still count as windows, so both can be listed in the message.
    PanelConfig c = parse_panel_cfg("[Window00]\n[Window03]\n", "p.cfg");
    try {
        host::panel::choose_windows(c, {.number = 5});
        FAIL();
    } catch (const InputError& e) {
        // The missing window is written with two digits like a section header, while the list
        // gives plain numbers.
        EXPECT_STREQ(e.what(), "p.cfg: no [Window05] (windows: 0, 3)");
    }
    // A file without any section throws as well, rather than giving back an empty choice.
    EXPECT_THROW(host::panel::choose_windows(parse_panel_cfg("; nothing\n", "p.cfg"), {}), InputError);
}

}  // namespace
}  // namespace tool_tests
