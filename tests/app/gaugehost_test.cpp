// The gaugehost binary end to end on the native radio stack and, once built, the real module.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;
using host::render::Rect;

// The same gauge in two builds: the .so runs natively, the .gau is a PE image run under emulation.
// Tests of the .gau check first that it exists, so a missing build is reported as such.
const std::string kBrevanolisSo = std::string(NATIVE_MODULE_DIR) + "/Brevanolis.so";
const std::string kBrevanolisGau = std::string(GAU_DIR) + "/Brevanolis.gau";
// The info output lists this text colour as 0x00FDF809, with red in the low byte: 0x09 = 9, 0xF8 =
// 248, 0xFD = 253. A new text colour in the gauge must be changed here and in the expected info
// line.
const Rgb kActiveCyan{9, 248, 253}, kMaskGrey{42, 42, 42};
// Left, top, width and height. The corner and the height are those of string element 1, but only
// 92 of its 310 pixels of width are counted, x 110 to 201.
const Rect kCom1ActiveText{110, 63, 92, 26};

// Power, then the sample frequencies of every radio.
const std::vector<std::string> kPoweredWithFrequencies = {
    "--set", "773=1", "--frames", "1", "--click", "370,340", "--bcd", "23=1850", "--bcd", "617=2190",
    "--bcd", "870=2435", "--bcd", "871=3205", "--bcd", "24=1030", "--bcd", "872=1390", "--bcd", "27=0870",
    "--bcd", "873=1580"};

// The first list is taken by value and extended, so the shared option list passed second stays
// unchanged for the next test.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A bitmap directory with the background and the screen mask only.
void write_art(const fs::path& dir) {
    // File names are the bitmap ids in hexadecimal. 1700 and 1701 are the two images of the mask
    // icon: grey while the unit is off, black once it is on. The other ids stay absent on purpose,
    // since the render test expects a warning for one of them.
    fs::create_directories(dir);
    write_file(dir / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {8, 8, 8}), 8)));
    write_file(dir / "1700.bmp", make_bmp_file(make_dib(solid(305, 239, kMaskGrey), 4)));
    write_file(dir / "1701.bmp", make_bmp_file(make_dib(solid(305, 239, {0, 0, 0}), 4)));
}

// Variable 773 alone does not switch the unit on; the click at 370,340 in the shared options does.
// The first picture therefore shows the unit off and the second shows it on.
TEST(GaugehostRender, NativeRadioStackWritesAPictureOfTheBackgroundsSize) {
    ScratchDir dir;
    write_art(dir.path() / "art");
    std::string off = dir / "off.png", on = dir / "on.png";
    CommandResult r1 = run_gaugehost({"render", kBrevanolisSo, "-o", off, "--bitmaps", dir / "art", "--set", "773=1"});
    ASSERT_EQ(r1.exit_code, 0) << r1.err;
    CommandResult r2 = run_gaugehost(
        concat({"render", kBrevanolisSo, "-o", on, "--bitmaps", dir / "art"}, kPoweredWithFrequencies));
    ASSERT_EQ(r2.exit_code, 0) << r2.err;
    // A bitmap that is not found costs a warning on the error stream, not the exit code: the run
    // above still ended with 0.
    EXPECT_NE(r2.err.find("warning: element 9: no bitmap 0x2400"), std::string::npos) << r2.err;

    Image p_off = read_png(off), p_on = read_png(on);
    EXPECT_EQ(p_off.width, 418);
    EXPECT_EQ(p_off.height, 366);
    EXPECT_EQ(p_on.width, 418);
    EXPECT_EQ(p_on.height, 366);
    // The mask has 305 x 239 = 72895 pixels, so the bound of 69000 asks for nearly all of it while
    // leaving room for a few pixels drawn otherwise.
    EXPECT_GT(count_colour(p_off, kMaskGrey, p_off.bounds()), 300 * 230);
    // The mask sits at (92,34) and spans x 92 to 396 and y 34 to 272, which takes in the whole
    // text box. Any cyan here would mean that text shows while the unit is off.
    EXPECT_EQ(count_colour(p_off, kActiveCyan, kCom1ActiveText), 0);
    EXPECT_GT(count_colour(p_on, kActiveCyan, kCom1ActiveText), 30);
}

TEST(GaugehostRun, ScriptPrintsFramesKeyEventsSoundsAndWritesPictures) {
    ScratchDir dir;
    write_art(dir.path() / "art");
    // The coordinates are chosen by area: 370,340 lies in the ON box (355,327 42x28), 20,20 in the
    // knob box (10,10 30x25) whose flags include repeat, and 1,1 in none. The script never sets a
    // tick, which is why both frames report tick 0.
    std::ofstream(dir / "s.txt") << "set 773 1\n"
                                    "bcd 23 1850   # COM1 118.50\n"
                                    "frame\n"
                                    "click 370 340 # ON\n"
                                    "click 20 20   # COM1 knob, left upper\n"
                                    "hold 20 20\n"
                                    "hold 370 340  # ON does not repeat\n"
                                    "click 1 1     # nothing there\n"
                                    "set 49 0\n"
                                    "render " + (dir / "shot.png") + "\n";
    CommandResult r = run_gaugehost({"run", kBrevanolisSo, dir / "s.txt", "--bitmaps", dir / "art"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each text is searched for on its own, so the order of this list proves nothing about the
    // order of the output. Frame 2 must appear although the script has a single frame step, so a
    // later step evaluates a frame too.
    for (const char* expected : {"frame 1 (tick 0)", "#1  string (110,63) \"118.50\" -> 13",
                                 "#30 icon (92,34) image 0 of 2", "click 370,340: area 2",
                                 "sound \"sound\\\\click2.wav\" flags 0x20001", "click 20,20: area 10",
                                 "key event 65637 (0x10065) value 0", "hold 370,340: no repeating mouse area",
                                 "click 1,1: no mouse area", "frame 2 (tick 0)", "#30 icon (92,34) image 1 of 2",
                                 "#21 slider (144,148) x 0 y 0 hidden", "wrote "})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    // The held knob repeats: two key events for the knob in all.
    std::size_t first = r.out.find("key event 65637"), second = r.out.find("key event 65637", first + 1);
    // The click gives the first event and the hold must give another. If the first search fails,
    // npos + 1 wraps to 0, the second search starts over from the beginning and fails too, so the
    // check still reports it.
    EXPECT_NE(second, std::string::npos) << r.out;
    EXPECT_EQ(read_png(dir / "shot.png").width, 418);
}

// A script's relative picture path is read from the script's folder, not the one it is run in.
TEST(GaugehostRun, AScriptsPicturesGoBesideIt) {
    ScratchDir dir;
    write_art(dir.path() / "art");
    // The script gets a folder of its own, apart from the scratch root and the working directory,
    // so that a picture written to the wrong place can be told from one written beside the script.
    std::filesystem::create_directory(dir.path() / "scripts");
    std::ofstream(dir.path() / "scripts" / "s.txt") << "set 773 1\nframe\nrender shot.png\n";
    CommandResult r = run_gaugehost({"run", kBrevanolisSo, dir.path() / "scripts" / "s.txt", "--bitmaps", dir / "art"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("wrote " + (dir.path() / "scripts" / "shot.png").string()), std::string::npos) << r.out;
    EXPECT_EQ(read_png(dir.path() / "scripts" / "shot.png").width, 418);
    // This looks in the test's own working directory; a shot.png left there by anything else also
    // fails the test.
    EXPECT_FALSE(std::filesystem::exists("shot.png"));
}

TEST(GaugehostInfo, NativeRadioStackRecordsAndPreUpdateVariables) {
    CommandResult r = run_gaugehost({"info", kBrevanolisSo});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The counts include record 0: 31 elements are #0 to #30. Area #10 here is the one the run
    // test reports for its click at 20,20, so reordering the mouse list changes both tests.
    for (const char* expected :
         {"module id   0x13, version 0x800", "\"Brevanolis\", header version 800, default size 100 mm",
          "element chain (31", "#0 static image at (0,0) flags 0x83 bitmap 0x3000",
          "#1 string at (110,63) flags 0x83 box 310x26 colour 0x00FDF809 rgb(9,248,253) font \"Arial\" weight 600",
          "#21 slider at (144,148) flags 0x83 bitmap 0x3100 sources 40 0 scales 0.358267716535433 0",
          "#30 icon at (92,34) flags 0x83 bitmaps 0x1700 x2 switch 3",
          "#10 child box (10,10 30x25) cursor 1 (up arrow) flags 0x20200000 repeat help 0 event 0 handler "
          "\"COM 1 standby, MHz up\"\n",
          "#0 parent box (0,0 0x0) cursor -1 (none) flags 0x0 help 0 event 0\n", "mouse list (28 records)",
          "host variables refreshed at pre-update: 874 875 876 49 58 32 31 36 35 773 81", "(none in the module)"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

// The section sizes and addresses are exact, so a change to the gauge's code or its build can
// alter them and this list must follow. File sizes round up to 512-byte steps: 2644 bytes of code
// take 6 x 512 = 3072, and 692 bytes take 1024.
TEST(GaugehostInfo, RealModuleRunsUnderEmulation) {
    ASSERT_TRUE(fs::exists(kBrevanolisGau)) << kBrevanolisGau << " not built";
    CommandResult r = run_gaugehost({"info", kBrevanolisGau});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* expected :
         {"PE image    machine 0x14C, DLL, image base 0x6fd80000", "sections (8)\n",
          "  .text    at 0x6fd81000 size 2644, in the file 3072, flags 0x60000020 code execute read\n",
          "  .reloc   at 0x6fddb000 size 692, in the file 1024, flags 0x42000040 data discardable read\n",
          "imports (4 from 3 DLLs)\n  msvcrt.dll!_snprintf\n  msvcrt.dll!atof\n  USER32.dll!wsprintfA\n"
          "  WINMM.DLL!PlaySoundA\n  DLLs outside KERNEL32, USER32, WINMM and msvcrt: none\n",
          "exports (2, library name \"Brevanolis.gau\")\n  #1 Linkage at 0x6fd834a0 in .data\n"
          "  #2 ImportTable at 0x6fd834c0 in .data\n",
          "version     file 1.0.0.0, product 1.0.0.0\nTLS         none\n",
          "bytes of code: no SSE, MMX or AVX instruction\n", "checks      7 of 7 passed\n",
          "module      emulated Brevanolis.gau", "element chain (31",
          "#2 child box (355,327 42x28) cursor 5 (hand) flags 0x20000000 help 0 event 0 handler \"Power on/off\"\n",
          "host variables refreshed at pre-update: 874 875 876 49 58 32 31 36 35 773 81"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    // The PE checks apply to a .gau only, so a native module is refused as a usage error, code 2,
    // rather than as a failed check, code 1.
    CommandResult native_check = run_gaugehost({"info", "--check", kBrevanolisSo});
    EXPECT_EQ(native_check.exit_code, 2) << native_check.err;
    EXPECT_NE(native_check.err.find("info --check takes a .gau"), std::string::npos) << native_check.err;
}

TEST(GaugehostExitCodes, BadArgumentsAndBadFilesGiveOneLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // Code 2 marks a wrong command line and code 1 a file that could not be used. Neither of the
    // two nonexistent files is there, yet the .txt gives 2: its kind is refused, whereas the .so
    // is an acceptable argument that fails to open.
    for (const Case& c : {Case{{}, 2}, Case{{"render", kBrevanolisSo}, 2}, Case{{"info", "/nonexistent.so"}, 1},
                          Case{{"info", "/nonexistent.txt"}, 2}, Case{{"render", kBrevanolisSo, "-o", "/tmp/x.png",
                                                                      "--frames", "many"}, 2}}) {
        CommandResult r = run_gaugehost(c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        // Counting newlines pins the message to exactly one complete line; a usage text printed
        // after it would fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    CommandResult help = run_gaugehost({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("examples:"), std::string::npos);
    // The live panel's command is the binary's own: its help alone, either way.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"help", "serve"}, {"serve", "--help"}}) {
        CommandResult serve = run_gaugehost(args);
        EXPECT_EQ(serve.exit_code, 0) << serve.err;
        // rfind with position 0 tests only the start of the text. The search below begins at 1 to
        // step over this first "usage:" and must find no second one, which would mean another
        // command's help was printed as well.
        EXPECT_EQ(serve.out.rfind("usage: gaugehost serve ", 0), 0u) << serve.out;
        EXPECT_EQ(serve.out.find("usage:", 1), std::string::npos) << serve.out;
    }
}

// The real module with its own bitmaps: the COM1 active frequency in its box, once powered.
TEST(GaugehostRender, EmulatedRadioStackShowsTheCom1FrequencyInItsBox) {
    ASSERT_TRUE(fs::exists(kBrevanolisGau)) << kBrevanolisGau << " not built";
    ScratchDir dir;
    std::string off = dir / "off.png", on = dir / "on.png";
    // The frequency is set here too, but ON is not clicked, so the missing cyan below comes from
    // the unit being off and not from a missing value.
    CommandResult r1 = run_gaugehost({"render", kBrevanolisGau, "-o", off, "--set", "773=1", "--bcd", "23=1850"});
    ASSERT_EQ(r1.exit_code, 0) << r1.err;
    CommandResult r2 = run_gaugehost(concat({"render", kBrevanolisGau, "-o", on}, kPoweredWithFrequencies));
    ASSERT_EQ(r2.exit_code, 0) << r2.err;
    // Unlike the native test with its three made-up bitmaps, this run passes no --bitmaps, so a
    // single warning would mean the module lacks artwork that its elements use.
    EXPECT_EQ(r2.err, "") << "every bitmap the chain names is in the module";
    Image p_off = read_png(off), p_on = read_png(on);
    ASSERT_EQ(p_on.width, 418);
    ASSERT_EQ(p_on.height, 366);
    EXPECT_EQ(count_colour(p_off, kActiveCyan, kCom1ActiveText), 0);
    EXPECT_GT(count_colour(p_on, kActiveCyan, kCom1ActiveText), 30);
}

// The figures bench prints: exact counts, and each timed figure as min, median and max of its
// runs; what the numbers are is the machine's business, their order is not.
TEST(GaugehostBench, PrintsExactCountsAndEveryTimedFigureAsMinMedianMax) {
    CommandResult r = run_gaugehost({"bench", std::string(GAU_DIR) + "/TESMORA.gau", "--native", NATIVE_MODULE_DIR,
                                     "--frames", "20", "--repeat", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("| instructions per frame (module code) | "), std::string::npos) << r.out;
    // The number of runs in the heading comes from --repeat 3, so this also proves that the option
    // was taken up.
    std::size_t header = r.out.find("| timed, 3 runs (load average ");
    ASSERT_NE(header, std::string::npos) << r.out;
    {
        // "| timed, 3 runs (load average 1.25 at the start, 1.30 at the end) | min | median | max |"
        std::istringstream line(r.out.substr(header + std::strlen("| timed, 3 runs (load average ")));
        double start = -1, end = -1;
        std::string at, the, start_word, the2, end_word;
        // Reading by words turns "1.25 at the start, 1.30 at the end)" into a number, three words,
        // a number and three words. The comma and the bracket stay attached to their words, hence
        // "start," and "end)" in the check.
        line >> start >> at >> the >> start_word >> end >> at >> the2 >> end_word;
        EXPECT_TRUE(line && start >= 0 && end >= 0 && start_word == "start," && end_word.rfind("end)", 0) == 0)
            << r.out.substr(header, 100);
    }
    const char* rows[] = {"emulated frames per second, in-process", "emulated frames per second, through the worker process",
                          "native frames per second", "emulated (in-process) / native speed"};
    for (const char* row : rows) {
        // The bars on both sides make the name match a whole table cell, so a longer row that
        // contains the same words is not taken for it.
        std::size_t at = r.out.find(std::string("| ") + row + " | ");
        ASSERT_NE(at, std::string::npos) << row << "\n" << r.out;
        // Two characters of "| " before the name and two of " |" after it make 4, which leaves the
        // stream just ahead of the first number. The extractions skip blanks, so "12 | 13 | 15"
        // reads as number, bar, number, bar, number.
        std::istringstream line(r.out.substr(at + std::strlen(row) + 4));
        double min = 0, median = 0, max = 0;
        char bar = 0;
        line >> min >> bar >> median >> bar >> max;
        // A missing or malformed figure sets the stream's fail state, and the test stops here
        // before comparing leftover values.
        ASSERT_TRUE(line) << row;
        EXPECT_GT(min, 0) << row;
        EXPECT_LE(min, median) << row;
        EXPECT_LE(median, max) << row;
    }
    // --runs, the older name, still works; a count out of range is a usage error.
    CommandResult older = run_gaugehost({"bench", std::string(GAU_DIR) + "/TESMORA.gau", "--frames", "10", "--runs", "2"});
    EXPECT_EQ(older.exit_code, 0) << older.err;
    EXPECT_NE(older.out.find("| timed, 2 runs (load average "), std::string::npos) << older.out;
    // Zero runs would leave no minimum, median or maximum to print.
    CommandResult none = run_gaugehost({"bench", std::string(GAU_DIR) + "/TESMORA.gau", "--repeat", "0"});
    EXPECT_EQ(none.exit_code, 2) << none.err;
}

TEST(GaugehostBitmap, WritesAModuleBitmapAsAPicture) {
    ASSERT_TRUE(fs::exists(kBrevanolisGau)) << kBrevanolisGau << " not built";
    ScratchDir dir;
    // The id is given in hexadecimal here and in decimal further down: 5888 is 0x1700, the grey
    // image of the mask. The two calls together cover both spellings.
    CommandResult r = run_gaugehost({"bitmap", kBrevanolisGau, "0x3000", "-o", dir / "faceplate.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Image faceplate = read_png(dir / "faceplate.png");
    // The size is asserted, not just expected, because the lines below index pixels and a smaller
    // picture would not hold them.
    ASSERT_EQ(faceplate.width, 418);
    ASSERT_EQ(faceplate.height, 366);
    EXPECT_EQ(faceplate.at(150, 60), (Rgb{0, 3, 232}));   // ACT COM1 box
    EXPECT_EQ(faceplate.at(150, 110), (Rgb{9, 247, 252}));  // its STBY band
    CommandResult mask = run_gaugehost({"bitmap", kBrevanolisGau, "5888", "-o", dir / "mask.png"});
    ASSERT_EQ(mask.exit_code, 0) << mask.err;
    Image grey = read_png(dir / "mask.png");
    EXPECT_EQ(grey.width, 305);
    // This grey and the width of 305 are the values write_art copies for its stand-alone mask; if
    // the real artwork changes, both places need the new ones.
    EXPECT_EQ(grey.at(100, 100), (Rgb{42, 42, 42}));
}

}  // namespace
}  // namespace tool_tests
