// --root: a panel.cfg's paths may climb out of the panel folder, as real panels share bitmaps
// and gauges with another aircraft's, but never out of the simulator's folder; without
// --root they stay inside their own folder. Messages quote such a path whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/panel/panel_cfg.h"
#include "host/render/dib.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;

// The long name shows that a message quotes the path whole.
const std::string kOther = "Other Aircraft Sharing Its Panel With Every Variant Of The Family";

// ROOT/Aircraft/Mine/panel/panel.cfg drawing ROOT/Aircraft/<kOther>/panel's bitmap and gauge.
struct SimulatorFolder {
    ScratchDir dir;
    fs::path root = dir.path() / "FS2002";
    fs::path cfg = root / "Aircraft" / "Mine" / "panel" / "panel.cfg";

    SimulatorFolder() {
        fs::path shared = root / "Aircraft" / kOther / "panel";
        fs::create_directories(shared);
        fs::create_directories(cfg.parent_path());
        fs::create_symlink(fs::path(GAU_DIR) / "Brevanolis.gau", shared / "Brevanolis.gau");
        write_file(shared / "back.bmp", make_bmp_file(make_dib(solid(640, 480, Rgb{0, 90, 0}), 8)));
        std::ofstream(cfg) << "[Window00]\r\nsize_mm=640,480\r\nfile=..\\..\\" << kOther
                           << "\\panel\\back.bmp\r\ngauge00=..\\..\\" << kOther
                           << "\\panel\\Brevanolis!Brevanolis, 10, 10\r\n";
    }
};

struct RootCase {
    const char* name;
    const char* root;  // inside the scratch folder; "" for no --root
    int exit_code;
    std::string shown;  // in the output (exit 0) or the errors
};

class PanelRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(PanelRoot, PathsClimbOnlyWithinTheSimulatorsFolder) {
    if (!fs::exists(fs::path(GAU_DIR) / "Brevanolis.gau")) GTEST_SKIP() << "Brevanolis.gau not built";
    SimulatorFolder sim;
    const RootCase& c = GetParam();
    for (const char* command : {"render", "info"}) {
        std::vector<std::string> args = {command, "--panel", sim.cfg.string()};
        if (std::string(command) == "render") args.insert(args.end(), {"-o", (sim.dir.path() / "out.png").string()});
        if (*c.root) args.insert(args.end(), {"--root", (sim.dir.path() / c.root).string()});
        CommandResult r = run_gaugehost(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << command << ": " << r.err;
        std::string said = r.out + r.err;
        EXPECT_NE(said.find(c.shown), std::string::npos) << command << ":\n" << said;
        if (c.exit_code == 0) {
            EXPECT_EQ(said.find("placeholder,"), std::string::npos) << "the gauge loads:\n" << said;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roots, PanelRoot,
    ::testing::Values(
        RootCase{"TheSimulatorsFolder", "FS2002", 0, "../../" + kOther + "/panel/back.bmp"},
        RootCase{"AFolderAboveIt", ".", 0, "../../" + kOther + "/panel/back.bmp"},
        RootCase{"NoRoot", "", 2,
                 "'..\\..\\" + kOther +
                     "\\panel\\back.bmp' leaves the panel folder; only paths inside it are read (--root DIR"},
        RootCase{"TooDeep", "FS2002/Aircraft/Mine", 2,
                 "'..\\..\\" + kOther + "\\panel\\back.bmp' leaves the simulator's folder (--root)"},
        RootCase{"NotHoldingThePanel", "FS2002/Aircraft/Nowhere", 2,
                 "does not hold the panel folder"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Climbing {
    const char* text;
    int up;
    const char* confined;  // nullptr: refused
    int climb = 0;         // of the confined path
};

TEST(ConfinedPath, KeepsAtMostItsClimbOfLeadingFolders) {
    const Climbing cases[] = {
        {"..\\x.bmp", 1, "../x.bmp", 1},
        {"..\\..\\Other\\panel\\x.bmp", 2, "../../Other/panel/x.bmp", 2},
        {"..\\..\\Other\\panel\\x.bmp", 1, nullptr},
        {"a\\..\\..\\x", 1, "../x", 1},
        {"../a/../../x", 1, nullptr},
        {"../a/./b/../x", 3, "../a/x", 1},
        {"..", 1, nullptr},  // names no file
        {"x/y", 0, "x/y"},
        {"../x", 0, nullptr},
    };
    for (const Climbing& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " up " + std::to_string(c.up));
        if (c.confined == nullptr) {
            EXPECT_THROW(host::panel::confined_path(c.text, "panel folder", c.up), host::InputError);
        } else {
            EXPECT_EQ(host::panel::confined_path(c.text, "panel folder", c.up), c.confined);
            EXPECT_EQ(host::panel::climb_of(c.confined), c.climb);
        }
    }
}

}  // namespace
}  // namespace tool_tests
