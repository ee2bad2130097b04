// Every bitmap file: header fields, size, depth, palette, and where pure black may occur
// (pure black is not drawn by the host, so it may only stand where nothing must show).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>

#include "tests/art/art_fixture.h"

namespace arttest {
namespace {

class BitmapFile : public ::testing::TestWithParam<Expected> {};

TEST_P(BitmapFile, HeaderDescribesAnUncompressedBottomUpBitmapOfTheRightSizeAndDepth) {
    const Expected& e = GetParam();
    const BmpFile& f = bitmap(e.module, e.id);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.magic, 0x4D42);  // "BM"
    EXPECT_EQ(f.size_field, f.bytes_on_disk);
    EXPECT_EQ(f.header_size, 40u);
    EXPECT_EQ(f.width, e.width);
    EXPECT_EQ(f.height, e.height);  // positive: rows stored bottom-up
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.bit_count, e.bits);
    EXPECT_EQ(f.compression, 0u);
    const std::size_t entries = e.bits == 24 ? 0 : (std::size_t(1) << e.bits);
    EXPECT_EQ(f.palette.size(), entries);
    EXPECT_EQ(f.pixel_offset, 14 + 40 + 4 * entries);
    const std::uint32_t row = ((std::uint32_t(e.width) * e.bits + 31) / 32) * 4;
    EXPECT_EQ(f.image_size, row * std::uint32_t(e.height));
    EXPECT_EQ(f.bytes_on_disk, f.pixel_offset + row * std::uint64_t(e.height));
}

struct Uniform {
    std::string_view module;
    unsigned id;
    Colour colour;
};
// Images that show one colour only: the switched-off screens, and the pure black images
// that draw nothing.
const Uniform kUniform[] = {
    {"brevanolis", 0x1700, {42, 42, 42}}, {"brevanolis", 0x1701, kBlack}, {"tesmora", 0x2000, {42, 42, 42}},
    {"tesmora", 0x2006, kBlack},          {"tesmora", 0x1100, kBlack},
};
// Shapes on pure black: only the shape is drawn.
const std::set<std::pair<std::string_view, unsigned>> kShapesOnBlack = {
    {"brevanolis", 0x3100}, {"brevanolis", 0x3200}, {"brevanolis", 0x3201},
    {"brevanolis", 0x2100}, {"brevanolis", 0x2101}, {"tesmora", 0x1101},
};

TEST_P(BitmapFile, PureBlackOnlyWhereNothingMustShow) {
    const Expected& e = GetParam();
    const BmpFile& f = bitmap(e.module, e.id);
    ASSERT_EQ(f.error, "");
    const auto black = std::count(f.pixels.begin(), f.pixels.end(), kBlack);
    for (const auto& u : kUniform) {
        if (u.module != e.module || u.id != e.id) continue;
        const auto same = std::count(f.pixels.begin(), f.pixels.end(), u.colour);
        EXPECT_EQ(std::size_t(same), f.pixels.size()) << "not uniformly " << to_string(u.colour);
        return;
    }
    if (kShapesOnBlack.count({e.module, e.id})) {
        EXPECT_GT(black, 0) << "shape bitmap without a pure black background";
        EXPECT_LT(std::size_t(black), f.pixels.size()) << "shape bitmap shows nothing";
    } else {
        EXPECT_EQ(black, 0) << "pure black pixels would be holes";
    }
}

INSTANTIATE_TEST_SUITE_P(AllBitmaps, BitmapFile, ::testing::ValuesIn(all_bitmaps()),
                         [](const ::testing::TestParamInfo<Expected>& i) {
                             return std::string(i.param.module) + "_" + hex_id(i.param.id);
                         });

// resources.rc names exactly the module's bitmaps, one line each, numeric id and an
// absolute forward-slash path to the file beside it.
TEST(ResourceScript, ListsEveryBitmapOfEachModuleByIdAndAbsolutePath) {
    for (std::string_view module : {"brevanolis", "tesmora"}) {
        SCOPED_TRACE(std::string(module));
        const auto dir = generated_dir() / module;
        std::set<unsigned> expected;
        for (const auto& e : all_bitmaps())
            if (e.module == module) expected.insert(e.id);

        std::ifstream rc(dir / "resources.rc");
        ASSERT_TRUE(rc) << "no resources.rc";
        const std::regex line_form(R"re(0x([0-9A-Fa-f]{4}) BITMAP "([^"\\]+)")re");
        std::set<unsigned> listed;
        std::string line;
        while (std::getline(rc, line)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, line_form)) << "line: " << line;
            const unsigned id = unsigned(std::stoul(m[1].str(), nullptr, 16));
            EXPECT_TRUE(listed.insert(id).second) << "listed twice: " << line;
            const std::filesystem::path path(m[2].str());
            EXPECT_TRUE(path.is_absolute()) << line;
            EXPECT_EQ(path.filename().string(), hex_id(id) + ".bmp");
            EXPECT_TRUE(std::filesystem::equivalent(path, dir / (hex_id(id) + ".bmp"))) << line;
        }
        EXPECT_EQ(listed, expected);

        std::set<unsigned> on_disk;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".bmp")
                on_disk.insert(unsigned(std::stoul(entry.path().stem().string(), nullptr, 16)));
        EXPECT_EQ(on_disk, expected);
    }
}

}  // namespace
}  // namespace arttest
