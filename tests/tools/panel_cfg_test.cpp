// panel.cfg reading: what a real file's lines give, what is only a warning, and each bad
// line as one error naming the file and its line.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/panel/panel_cfg.h"

namespace tool_tests {
namespace {

using host::InputError;
using host::panel::PanelConfig;
using host::panel::parse_panel_cfg;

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
        "[Window01]\n"
        "size_mm=100,50\n",
        "p.cfg");
    EXPECT_TRUE(c.warnings.empty());
    // ASSERT, not EXPECT, because the lines below index the vector and would read past its end if
    // a window were lost.
    ASSERT_EQ(c.windows.size(), 2u);
    const auto& w = c.windows[0];
    EXPECT_EQ(w.number, 0);
    EXPECT_EQ(w.line, 6);
    // The title was read before the [WINDOW00] header existed; the two are joined by window
    // number, so the order of the sections does not matter.
    EXPECT_EQ(w.title, "Main Panel");
    // The text from ';' on and the space before it are cut off the value.
    EXPECT_EQ(c.windows[1].title, "Radios");
    EXPECT_EQ(w.background, "back.bmp");
    EXPECT_EQ(w.background_line, 7);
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
    // A size left off the line tests false. gauge00 gives neither number, gauge01 only a width,
    // and gauge02 both.
    EXPECT_FALSE(w.gauges[0].width);
    // Written "Gauge01" in the text: keys are stored in lower case, so later lookups and messages
    // use one spelling.
    EXPECT_EQ(w.gauges[1].key, "gauge01");
    EXPECT_EQ(w.gauges[1].module, "TESMORA");
    EXPECT_EQ(w.gauges[1].line, 13);
    EXPECT_EQ(w.gauges[1].width, 210);
    EXPECT_FALSE(w.gauges[1].height);
    EXPECT_EQ(w.gauges[2].width, 30);
    EXPECT_EQ(w.gauges[2].height, 40);
    EXPECT_EQ(c.windows[1].size_width, 100);
    // Window01 has no visible line, and a window counts as visible unless told otherwise.
    EXPECT_TRUE(c.windows[1].visible);

    // Comparing addresses shows that the result refers into the config and is no copy, so the
    // config has to outlive it. Without a number the choice here is the first window, Window00.
    EXPECT_EQ(&host::panel::choose_window(c, std::nullopt, "p.cfg"), &c.windows[0]);
    EXPECT_EQ(&host::panel::choose_window(c, 1, "p.cfg"), &c.windows[1]);
}

TEST(PanelCfg, UnknownSectionsAndKeysAreOneWarningLineEachWithTheirLine) {
    PanelConfig c = parse_panel_cfg(
        "[Views]\n"
        "VIEW_FORWARD_WINDOWS=MAIN_PANEL\n"  // inside an unknown section: no second warning
        "[Window00]\n"
        "size_mm=10,10\n"
        "window_size_ratio=1.0\n"
        "stray text\n"
        "gauge00=A!B, 0, 0, 5, 5, extra\n",
        "p.cfg");
    // The warnings come in file order, each with its own line number.
    EXPECT_EQ(c.warnings,
              (std::vector<std::string>{"p.cfg:1: warning: unknown section '[Views]' (ignored)",
                                        "p.cfg:5: warning: unknown key 'window_size_ratio' in [Window00] (ignored)",
                                        "p.cfg:6: warning: not a key=value line (ignored)",
                                        "p.cfg:7: warning: gauge00: fields after the height ignored"}));
    ASSERT_EQ(c.windows.size(), 1u);
    // The surplus field costs a warning only; the gauge itself is kept.
    EXPECT_EQ(c.windows[0].gauges.size(), 1u);
}

TEST(PanelCfg, WarningsStopAfterTheirBoundWithOneLineSayingSo) {
    std::string text = "[Window00]\n";
    for (int i = 0; i < 1000; ++i) text += "junk" + std::to_string(i) + "=1\n";
    PanelConfig c = parse_panel_cfg(text, "p.cfg");
    ASSERT_EQ(c.warnings.size(), 65u);
    EXPECT_EQ(c.warnings[63], "p.cfg:65: warning: unknown key 'junk63' in [Window00] (ignored)");
    EXPECT_EQ(c.warnings[64], "p.cfg:66: warning: more warnings left out");
}

struct BadCfg {
    // Becomes the last part of the test's name through the lambda below, so it must be unique in
    // the list and hold only letters, digits and underscores.
    const char* name;
    const char* text;
    const char* message;  // the whole line
};

class PanelCfgRejected : public ::testing::TestWithParam<BadCfg> {};

TEST_P(PanelCfgRejected, WithOneLineNamingFileAndLine) {
    // A try block instead of EXPECT_THROW, because the message has to be compared as well as the
    // type. If the parser returns normally, FAIL ends the test.
    try {
        parse_panel_cfg(GetParam().text, "panel.cfg");
        FAIL() << "accepted";
    } catch (const InputError& e) {
        std::string what = e.what();
        EXPECT_EQ(what, GetParam().message);
        // One error has to stay one line, even where it quotes text from the file.
        EXPECT_EQ(what.find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PanelCfgRejected,
    ::testing::Values(
        BadCfg{"SizeNotANumber", "[Window00]\nsize_mm=64O,480\n",
               "panel.cfg:2: size_mm width: '64O' is not a whole number"},
        BadCfg{"SizeOneField", "[Window00]\nsize_mm=640\n", "panel.cfg:2: size_mm takes W,H"},
        BadCfg{"SizeZero", "[Window00]\nsize_mm=640,0\n", "panel.cfg:2: size_mm height: 0 is outside 1 to 4096"},
        BadCfg{"SizeHuge", "[Window00]\nsize_mm=99999999999999999999,1\n",
               "panel.cfg:2: size_mm width: '99999999999999999999' is not a whole number"},
        BadCfg{"GaugeXNotANumber", "[Window00]\nsize_mm=9,9\n\ngauge00=A!B, 1.5, 0\n",
               "panel.cfg:4: gauge00 x: '1.5' is not a whole number"},
        BadCfg{"GaugeEmptyWidth", "[Window00]\ngauge03=A!B, 1, 2, \n",
               "panel.cfg:2: gauge03 width: '' is not a whole number"},
        BadCfg{"GaugeNegativeHeight", "[Window00]\ngauge00=A!B, 1, 2, 3, -4\n",
               "panel.cfg:2: gauge00 height: -4 is outside 1 to 4096"},
        BadCfg{"GaugeTooFewFields", "[Window00]\ngauge00=A!B, 1\n",
               "panel.cfg:2: gauge00 takes Module!Gauge, x, y[, w[, h]]"},
        BadCfg{"GaugeNoBang", "[Window00]\ngauge00=Brevanolis, 1, 2\n",
               "panel.cfg:2: gauge00: 'Brevanolis' is not Module!Gauge"},
        BadCfg{"GaugeNoName", "[Window00]\ngauge00=A!, 1, 2\n", "panel.cfg:2: gauge00: no gauge name after '!'"},
        BadCfg{"ModuleEmpty", "[Window00]\ngauge00=!B, 1, 2\n", "panel.cfg:2: gauge line names no module before '!'"},
        BadCfg{"ModuleParent", "[Window00]\ngauge00=..!B, 1, 2\n",
               "panel.cfg:2: module '..' is a path, not a module name (no '/', '\\', ':' or '..')"},
        BadCfg{"ModuleSlash", "[Window00]\ngauge00=../x/A!B, 1, 2\n",
               "panel.cfg:2: module '../x/A' is a path, not a module name (no '/', '\\', ':' or '..')"},
        BadCfg{"ModuleBackslash", "[Window00]\ngauge00=sub\\A!B, 1, 2\n",
               "panel.cfg:2: module 'sub\\A' is a path, not a module name (no '/', '\\', ':' or '..')"},
        BadCfg{"PositionOutOfRange", "[Window00]\nposition=9\n", "panel.cfg:2: position: 9 is outside 0 to 8"},
        BadCfg{"VisibleWord", "[Window00]\nvisible=yes\n", "panel.cfg:2: visible: 'yes' is not a whole number"},
        BadCfg{"EmptyFile", "[Window00]\nfile=\n", "panel.cfg:2: file= names no bitmap"},
        BadCfg{"HeaderUnclosed", "; top\n[Window00\n", "panel.cfg:2: section header '[Window00' has no closing ']'"},
        BadCfg{"WindowTwice", "[Window00]\n[window00]\n", "panel.cfg:2: [Window00] given twice (first at line 1)"},
        BadCfg{"KeyTwice", "[Window02]\ngauge00=A!B,0,0\nGAUGE00=A!B,0,0\n",
               "panel.cfg:3: 'gauge00' given twice in [Window02] (first at line 2)"},
        BadCfg{"WindowNumberHuge", "[Window123]\n", "panel.cfg:1: window number: 123 is outside 0 to 99"},
        BadCfg{"ControlBytesEscaped", "[Window00]\nsize_mm=\x1b[2J,1\n",
               "panel.cfg:2: size_mm width: '\\x1b[2J' is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelCfg, TooManyGaugesInOneWindowIsAnError) {
    std::string text = "[Window00]\n";
    for (int i = 0; i < 17; ++i) text += "gauge" + std::to_string(i) + "=A!B,0,0\n";
    try {
        parse_panel_cfg(text, "p.cfg");
        FAIL();
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "p.cfg:18: more than 16 gauges in one window");
    }
}

TEST(PanelCfg, ChoosingAWindowThatIsNotThereNamesThoseThatAre) {
    PanelConfig c = parse_panel_cfg("[Window00]\n[Window03]\n", "p.cfg");
    try {
        host::panel::choose_window(c, 5, "p.cfg");
        FAIL();
    } catch (const InputError& e) {
        // The missing window is written as its header would be, with two digits, and the existing
        // ones as plain numbers.
        EXPECT_STREQ(e.what(), "p.cfg: no [Window05] (windows: 0, 3)");
    }
    // A text with only a comment has no first window to fall back on, so leaving the number out is
    // an error here. Only the type is checked, not the wording.
    EXPECT_THROW(host::panel::choose_window(parse_panel_cfg("; nothing\n", "p.cfg"), std::nullopt, "p.cfg"),
                 InputError);
}

}  // namespace
}  // namespace tool_tests
