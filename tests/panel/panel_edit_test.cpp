// The layout mode's writer: each case is a whole panel.cfg before and after, so a byte the
// writer should have left alone (a comment's Latin-1 letter, a CR, a tab, a byte-order mark,
// a key it does not know) shows in the comparison; then the file on disk, its backup and the
// refusal to overwrite a file that changed since it was read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/base/input_error.h"
#include "host/limits.h"
#include "host/panel/panel_cfg.h"
#include "host/panel/panel_edit.h"
#include "tests/support/tool_support.h"

namespace {

using host::panel::edit_panel_text;
using host::panel::GaugeNumbers;
using host::panel::PanelEdits;

// Drives the panel writer at two levels: edit_panel_text from one string to another, then
// save_panel_text and backup_path on files in a scratch directory. Many of the text cases start
// from the shared kCrlf and build their expected result from it with replaced(), so that only the
// asked change is spelled out. The refusal cases run against the same kCrlf and look for part of
// the error message. The save tests join the two steps: edit the text that was read, then hand
// over both that text and the edited one, since the first is what the file on disk must still
// match.
struct EditCase {
    const char* name;
    std::string before;
    PanelEdits edits;
    std::string after;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of EditCase.
// Without it a failing case is printed as raw bytes instead of its name.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// Must stay above kCases, which copies it during static initialisation in order of definition.
// Both windows have a gauge00, with different modules, so an edit that lands in the wrong window
// shows; gauge01 exists only in [Window00], which a refusal case relies on.
const std::string kCrlf =
    "// Radio stack panel\r\n"
    "[Window Titles]\r\n"
    "Window00=Radios\r\n"
    "\r\n"
    "[Window00]\r\n"
    "size_mm=640,480 ; design size\r\n"
    "file=back.bmp\r\n"
    "gauge00=Brevanolis!Brevanolis, 0, 0, 418, 366   // the stack\r\n"
    "gauge01=TESMORA!TESMORA, 420, 0, 210\r\n"
    "my_tool_key=keep me\r\n"
    "\r\n"
    "[Window01]\r\n"
    "size_mm=100\r\n"
    "gauge00=TESMORA!TESMORA, 0, 0\r\n";

// Changes the first match only, so `from` has to be long enough to pick out one place:
// "gauge00=TESMORA" is found in [Window01] alone. Text that is not found is recorded as a failure,
// and then std::string::replace throws out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Builds an edit that changes one line and removes or adds none. The numbers are x, y, width and
// height, and an empty one leaves the field as it stands: {10, 20, {}, {}} turns 0, 0, 418, 366
// into 10, 20, 418, 366.
PanelEdits change(const char* key, GaugeNumbers n, int window = 0) { return PanelEdits{window, {{key, n}}, {}, {}}; }

// An added line is expected to take the number after the highest gauge in the window as it was
// read: gauge09 is followed by gauge10, and removing gauge01 while adding one gives gauge02, so
// the freed number is not used again. It also follows its neighbour's comma spacing, as in B!B,3,4
// after A!A,1,2, and a file that ended without a line end still does. Where a header or key is
// repeated, the first one is edited.
const EditCase kCases[] = {
    {"CrlfMoveKeepsComments", kCrlf, change("gauge00", {10, 20, {}, {}}),
     replaced(kCrlf, "gauge00=Brevanolis!Brevanolis, 0, 0, 418, 366   // the stack",
              "gauge00=Brevanolis!Brevanolis, 10, 20, 418, 366   // the stack")},
    {"ResizeAddsTheMissingHeight", kCrlf, change("gauge01", {{}, {}, 300, 129}),
     replaced(kCrlf, "gauge01=TESMORA!TESMORA, 420, 0, 210\r\n", "gauge01=TESMORA!TESMORA, 420, 0, 300, 129\r\n")},
    {"OnlyTheGivenWindow", kCrlf, change("GAUGE00", {5, {}, {}, {}}, 1),
     replaced(kCrlf, "gauge00=TESMORA!TESMORA, 0, 0\r\n", "gauge00=TESMORA!TESMORA, 5, 0\r\n")},
    {"TabsAndSpacesKept", "[Window00]\nsize_mm=640\n  Gauge00 =\tBrevanolis!Brevanolis ,\t 0 ,0,  418// x\n",
     change("gauge00", {12, 7, 209, {}}),
     "[Window00]\nsize_mm=640\n  Gauge00 =\tBrevanolis!Brevanolis ,\t 12 ,7,  209// x\n"},
    {"Latin1ByteKept", "[Window00]\r\n// Cockpit \xE9t\xE9 \xA9\r\nsize_mm=640\r\ngauge00=A!A,1,2\r\n",
     change("gauge00", {3, 4, {}, {}}), "[Window00]\r\n// Cockpit \xE9t\xE9 \xA9\r\nsize_mm=640\r\ngauge00=A!A,3,4\r\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[Window00]\r\nsize_mm=640\r\ngauge00=A!A, 1, 2\r\n",
     change("gauge00", {{}, 40, {}, {}}), "\xEF\xBB\xBF[Window00]\r\nsize_mm=640\r\ngauge00=A!A, 1, 40\r\n"},
    {"EmptyFieldsFilledInPlace", "[Window00]\nsize_mm=640\ngauge03=Sounds!player, 0,0,,, set.ini\n",
     change("gauge03", {{}, {}, 20, 30}), "[Window00]\nsize_mm=640\ngauge03=Sounds!player, 0,0,20,30, set.ini\n"},
    {"AddedAfterTheLastGaugeLine", kCrlf,
     PanelEdits{0, {}, {}, {{"TESMORA", "TESMORA", 5, 366, {}, {}}, {"Radio", "Com", 1, 2, 100, 50}}},
     replaced(kCrlf, "gauge01=TESMORA!TESMORA, 420, 0, 210\r\n",
              "gauge01=TESMORA!TESMORA, 420, 0, 210\r\ngauge02=TESMORA!TESMORA, 5, 366\r\n"
              "gauge03=Radio!Com, 1, 2, 100, 50\r\n")},
    {"AddedToAFileWithoutALastLineEnd", "[Window00]\nsize_mm=640\ngauge09=A!A,1,2",
     PanelEdits{0, {}, {}, {{"B", "B", 3, 4, {}, {}}}}, "[Window00]\nsize_mm=640\ngauge09=A!A,1,2\ngauge10=B!B,3,4"},
    {"AddedUnderTheHeaderOfAnEmptyWindow", "[Window00]\r\n[Window01]\r\nsize_mm=9\r\n",
     PanelEdits{0, {}, {}, {{"B", "B", 3, 4, {}, {}}}}, "[Window00]\r\ngauge00=B!B, 3, 4\r\n[Window01]\r\nsize_mm=9\r\n"},
    {"RemovedLineOnly", kCrlf, PanelEdits{0, {}, {"gauge00"}, {}},
     replaced(kCrlf, "gauge00=Brevanolis!Brevanolis, 0, 0, 418, 366   // the stack\r\n", "")},
    {"RemovedLastLineTakesItsLineEnd", "[Window00]\nsize_mm=640\ngauge00=A!A,1,2\ngauge01=B!B,3,4",
     PanelEdits{0, {}, {"gauge01"}, {}}, "[Window00]\nsize_mm=640\ngauge00=A!A,1,2"},
    {"RemovedLastLineAndOneAdded", "[Window00]\ngauge00=A!A,1,2\ngauge01=B!B,3,4",
     PanelEdits{0, {}, {"gauge01"}, {{"C", "C", 5, 6, {}, {}}}}, "[Window00]\ngauge00=A!A,1,2\ngauge02=C!C,5,6"},
    {"RepeatedHeaderAndKeyLeftAlone",
     "[Window00]\ngauge00=A!A,1,2\ngauge00=A!A,9,9\n[WINDOW00]\ngauge00=A!A,8,8\n", change("gauge00", {5, 6, {}, {}}),
     "[Window00]\ngauge00=A!A,5,6\ngauge00=A!A,9,9\n[WINDOW00]\ngauge00=A!A,8,8\n"},
    {"CommentedOutLineIsNoGaugeLine", "[Window00]\n;gauge00=A!A,1,2\ngauge00=B!B,3,4 ; gauge00=C!C\n",
     change("gauge00", {7, {}, {}, {}}), "[Window00]\n;gauge00=A!A,1,2\ngauge00=B!B,7,4 ; gauge00=C!C\n"},
};

class PanelEditText : public ::testing::TestWithParam<EditCase> {};

// Both checks are EXPECTs, so a wrong text is still parsed. Equal window counts before and after
// show that the edit neither lost nor doubled a section.
TEST_P(PanelEditText, ChangesOnlyTheNumbersAndLinesAsked) {
    const EditCase& c = GetParam();
    std::string out = edit_panel_text(c.before, c.edits);
    EXPECT_EQ(out, c.after);
    // What the reader sees of the new text has no problem the old one did not.
    EXPECT_EQ(host::panel::parse_panel_cfg(out, "out").windows.size(),
              host::panel::parse_panel_cfg(c.before, "in").windows.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelEditText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `says` is a part of the message that must appear, not the whole of it.
struct Refused {
    const char* name;
    PanelEdits edits;
    const char* says;
};

void PrintTo(const Refused& r, std::ostream* out) { *out << r.name; }

class PanelEditRefused : public ::testing::TestWithParam<Refused> {};

// FAIL() returns from the test and does not throw, so the handler below cannot swallow it. An
// exception other than InputError passes the handler and fails the test as well.
TEST_P(PanelEditRefused, SaysWhy) {
    const Refused& r = GetParam();
    try {
        edit_panel_text(kCrlf, r.edits);
        FAIL() << "edited";
    } catch (const host::InputError& e) {
        EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
    }
}

// gauge01 is asked for in [Window01] although [Window00] has it, so the search must stay inside
// the window. NamedTwice changes gauge00 and removes Gauge00: keys are compared without regard to
// case, and one line cannot take both edits.
const Refused kRefused[] = {
    {"NoSuchWindow", change("gauge00", {1, 1, {}, {}}, 7), "no [Window07] in the file"},
    {"NoSuchLine", change("gauge05", {1, 1, {}, {}}), "no gauge line 'gauge05' in [Window00]"},
    {"LineOfAnotherWindowOnly", change("gauge01", {1, 1, {}, {}}, 1), "no gauge line 'gauge01' in [Window01]"},
    {"NamedTwice", PanelEdits{0, {{"gauge00", {1, 1, {}, {}}}}, {"Gauge00"}, {}}, "gauge00 is named twice"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PanelEditRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Binary mode keeps CR LF as two bytes on every platform, so the comparisons are byte for byte. A
// file that cannot be opened reads as empty text.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before the next line reads it. Existing content is replaced.
void write_all(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PanelEditSave, KeepsTheOldFileBesideItNumberedWhenTaken) {
    tool_tests::ScratchDir dir;
    const std::string path = dir / "panel.cfg";
    write_all(path, kCrlf);
    std::string edited = edit_panel_text(kCrlf, change("gauge00", {10, 20, {}, {}}));
    EXPECT_EQ(host::panel::save_panel_text(path, kCrlf, edited), path + ".bak");
    EXPECT_EQ(read_all(path), edited);
    EXPECT_EQ(read_all(path + ".bak"), kCrlf);
    // The second save passes `edited` as the text that was read, because that is now on disk. The
    // first backup must keep the original, so the version in between goes to .bak2.
    std::string again = edit_panel_text(edited, change("gauge00", {11, 20, {}, {}}));
    EXPECT_EQ(host::panel::save_panel_text(path, edited, again), path + ".bak2");
    EXPECT_EQ(read_all(path + ".bak"), kCrlf);
    EXPECT_EQ(read_all(path + ".bak2"), edited);
    EXPECT_EQ(read_all(path), again);
}

TEST(PanelEditSave, RefusesAFileChangedSinceItWasRead) {
    tool_tests::ScratchDir dir;
    const std::string path = dir / "panel.cfg";
    // One digit of a height differs and the length is the same, so comparing file sizes would not
    // notice the change.
    const std::string theirs = replaced(kCrlf, "418, 366", "418, 367");
    write_all(path, theirs);
    std::string edited = edit_panel_text(kCrlf, change("gauge00", {10, 20, {}, {}}));
    try {
        host::panel::save_panel_text(path, kCrlf, edited);
        FAIL() << "saved";
    } catch (const host::panel::PanelChanged& e) {
        EXPECT_NE(std::string(e.what()).find("changed on disk since it was read"), std::string::npos) << e.what();
    }
    // A refusal has to leave the directory as it was: the other writer's text untouched and no
    // backup beside it.
    EXPECT_EQ(read_all(path), theirs);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

TEST(PanelEditSave, BackupsStopAtTheBound) {
    tool_tests::ScratchDir dir;
    const std::string path = dir / "panel.cfg";
    write_all(path, kCrlf);
    // The first backup has no number and the second is .bak2. The loop takes every name but the
    // last, so with a bound of 3 it writes .bak and .bak2, and .bak3 is still offered. Once that
    // is taken too, backup_path throws instead of reusing a name.
    for (int n = 1; n < host::limits::kPanelBackups; ++n) write_all(path + ".bak" + (n == 1 ? "" : std::to_string(n)), "");
    EXPECT_EQ(host::panel::backup_path(path), path + ".bak" + std::to_string(host::limits::kPanelBackups));
    write_all(path + ".bak" + std::to_string(host::limits::kPanelBackups), "");
    EXPECT_THROW(host::panel::backup_path(path), host::HostError);
}

}  // namespace
