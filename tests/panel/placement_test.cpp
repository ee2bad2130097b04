// Where a gauge line puts its gauge: a side taken from the other keeps the aspect and is held
// to limits::kPanelSidePixels, and a window pixel maps into the gauge only within its place.
#include <gtest/gtest.h>

#include "host/base/input_error.h"
#include "host/limits.h"
#include "host/panel/placement.h"

namespace {

using host::panel::GaugeLine;
using host::panel::place_gauge;
using host::panel::Placement;

constexpr int kSide = host::limits::kPanelSidePixels;

struct Derived {
    const char* name;
    std::optional<int> width, height;  // of the line
    int native_width, native_height;
    int drawn_width, drawn_height;  // 0: refused
};

void PrintTo(const Derived& d, std::ostream* out) { *out << d.name; }

class DerivedSides : public ::testing::TestWithParam<Derived> {};

TEST_P(DerivedSides, AreHeldToTheBound) {
    const Derived& d = GetParam();
    GaugeLine line;
    line.key = "gauge00";
    line.x = 3;
    line.y = 4;
    line.width = d.width;
    line.height = d.height;
    if (d.drawn_width == 0) {
        try {
            place_gauge(line, d.native_width, d.native_height);
            FAIL() << "placed";
        } catch (const host::InputError& e) {
            EXPECT_NE(std::string(e.what()).find("larger than 4096 pixels a side"), std::string::npos) << e.what();
        }
        return;
    }
    Placement p = place_gauge(line, d.native_width, d.native_height);
    EXPECT_EQ(p.place.x, 3);
    EXPECT_EQ(p.place.y, 4);
    EXPECT_EQ(p.place.width, d.drawn_width);
    EXPECT_EQ(p.place.height, d.drawn_height);
}

INSTANTIATE_TEST_SUITE_P(Table, DerivedSides, ::testing::Values(
    Derived{"NativeAtTheBound", {}, {}, kSide, kSide, kSide, kSide},
    Derived{"NativeWidthOnePast", {}, {}, kSide + 1, 1, 0, 0},
    Derived{"NativeHeightOnePast", {}, {}, 1, kSide + 1, 0, 0},
    Derived{"HeightFromWidthAtTheBound", 1, {}, 1, kSide, 1, kSide},
    Derived{"HeightFromWidthOnePast", 1, {}, 1, kSide + 1, 0, 0},
    Derived{"WidthFromHeightAtTheBound", {}, 1, kSide, 1, kSide, 1},
    Derived{"WidthFromHeightOnePast", {}, 1, kSide + 1, 1, 0, 0},
    Derived{"HalfRoundsUp", 3, {}, 2, 1, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The last pixel of each side is the gauge's last (pixel centres map to the nearest native
// pixel); one more is outside it.
TEST(Placement, AWindowPixelReachesTheGaugeOnlyInsideItsPlace) {
    const Placement p{{100, 50, 209, 183}, 418, 366};
    struct Row {
        int x, y;
        std::optional<host::panel::Point> at;
    };
    const Row rows[] = {
        {100, 50, host::panel::Point{1, 1}},       {308, 232, host::panel::Point{417, 365}},
        {309, 50, std::nullopt},                   {100, 233, std::nullopt},
        {99, 50, std::nullopt},                    {100, 49, std::nullopt},
        {309, 233, std::nullopt},
    };
    for (const Row& r : rows) {
        auto at = p.to_gauge(r.x, r.y);
        ASSERT_EQ(at.has_value(), r.at.has_value()) << r.x << "," << r.y;
        if (at) {
            EXPECT_TRUE(at->x == r.at->x && at->y == r.at->y) << r.x << "," << r.y << ": " << at->x << "," << at->y;
        }
    }
}

}  // namespace
