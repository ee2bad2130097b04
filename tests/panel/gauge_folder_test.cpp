// Where a panel.cfg's names are found: the exact name, else the first in name order of those
// that differ only in case; a module as NAME.gau before NAME.so, the gauges folder before the
// panel folder, and an XML gauge set only when no folder holds a module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/base/input_error.h"
#include "host/panel/gauge_folder.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;

struct Lookup {
    const char* name;
    std::vector<std::string> files;  // made empty, '/' for folders
    std::string wanted;
    std::string found;  // relative, or empty: none
};

void PrintTo(const Lookup& l, std::ostream* out) { *out << l.name; }

class FindInside : public ::testing::TestWithParam<Lookup> {};

TEST_P(FindInside, TakesTheExactNameElseTheFirstInNameOrder) {
    ScratchDir dir;
    for (const std::string& f : GetParam().files) {
        fs::create_directories((dir.path() / f).parent_path());
        std::ofstream(dir.path() / f).close();
    }
    std::optional<fs::path> found = host::panel::find_inside(dir.path(), GetParam().wanted);
    if (GetParam().found.empty()) {
        EXPECT_FALSE(found) << *found;
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->lexically_relative(dir.path()).string(), GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FindInside, ::testing::Values(
    Lookup{"Exact", {"back.bmp", "BACK.bmp"}, "back.bmp", "back.bmp"},
    Lookup{"ExactAmongLaterOnes", {"Back.bmp", "BACK.BMP"}, "Back.bmp", "Back.bmp"},
    Lookup{"FirstInNameOrder", {"back.BMP", "Back.bmp", "BACK.bmp"}, "back.bmp", "BACK.bmp"},
    Lookup{"EachFolderInAnyCase", {"Panel/Sub/Back.bmp"}, "panel/SUB/back.bmp", "Panel/Sub/Back.bmp"},
    Lookup{"APrefixIsNotTheName", {"back.bmp.old", "bac.bmp"}, "back.bmp", ""},
    Lookup{"ALongerNameIsNotTheName", {"back.bmpx", "xback.bmp"}, "back.bmp", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each folder in turn: a module there, of either kind, before anything in a later one.
struct ModuleChoice {
    const char* name;
    std::vector<std::string> first, second;  // entries of the two folders: .gau, .so, .cab, folders end in '/'
    std::string found;                       // "first/Brevanolis.gau", or the error's start
};

void PrintTo(const ModuleChoice& c, std::ostream* out) { *out << c.name; }

class ModuleChoices : public ::testing::TestWithParam<ModuleChoice> {};

TEST_P(ModuleChoices, TakeTheFirstFolderThenTheRealModule) {
    const ModuleChoice& c = GetParam();
    ScratchDir dir;
    auto fill = [&](const std::string& folder, const std::vector<std::string>& entries) {
        fs::create_directories(dir.path() / folder);
        for (const std::string& e : entries) {
            fs::path at = dir.path() / folder / e;
            if (e.ends_with("/")) fs::create_directories(at);
            else if (e.ends_with(".gau") || e.ends_with(".GAU")) fs::create_symlink(fs::path(GAU_DIR) / "TESMORA.gau", at);
            else if (e.ends_with(".so")) fs::create_symlink(fs::path(NATIVE_MODULE_DIR) / "TESMORA.so", at);
            else std::ofstream(at) << "MSCF";
        }
    };
    fill("first", c.first);
    fill("second", c.second);
    const std::vector<host::panel::ModuleDir> dirs = {{dir / "first"}, {dir / "second"}};
    try {
        host::panel::FoundModule found = host::panel::load_from_gauges(dirs, "Tesmora");
        EXPECT_EQ(fs::path(found.path).lexically_relative(dir.path()).string(), c.found);
        EXPECT_TRUE(found.gauge);
    } catch (const host::InputError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.found, 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleChoices, ::testing::Values(
    ModuleChoice{"TheRealModuleBeforeTheNativeBuild", {"TESMORA.so", "TESMORA.gau"}, {}, "first/TESMORA.gau"},
    ModuleChoice{"TheNativeBuildWhenAlone", {"TESMORA.so"}, {"TESMORA.gau"}, "first/TESMORA.so"},
    ModuleChoice{"TheSecondFolderWhenTheFirstHasNone", {"Other.gau"}, {"tesmora.gau"}, "second/tesmora.gau"},
    ModuleChoice{"AModuleLaterBeforeAnXmlSetFirst", {"Tesmora.cab"}, {"TESMORA.GAU"}, "second/TESMORA.GAU"},
    ModuleChoice{"AnXmlSetOnlyWithoutAModule", {"Tesmora.cab"}, {}, "'Tesmora' is an XML gauge set"},
    ModuleChoice{"NoneAtAll", {"Tesmoran.gau", "Tesmor.so"}, {}, "no module 'Tesmora' (.gau or .so) in"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tool_tests
