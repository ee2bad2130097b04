// The renderer on the real radio stack code (native build, and the emulated module when
// this build has it), with bitmaps the test makes: what the callbacks decide shows up.
#include <gtest/gtest.h>

#include <map>

#include "frame/sim_ids.h"
#include "host/render/frame_renderer.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using host::render::Rect;
using testing_support::Backend;

const Rgb kScreen{8, 8, 8}, kMaskGrey{42, 42, 42}, kWhite{255, 255, 255};
const Rgb kActiveCyan{9, 248, 253}, kBearing{128, 255, 255};
// Both boxes lie inside the masked area {92, 34, 305, 239}, columns 92 to 396 and rows 34 to 272,
// so the mask hides their text while it is drawn.
const Rect kCom1ActiveText{110, 63, 92, 26}, kNav1Bearing{136, 162, 150, 24};

// The up-pointing 9×7 marker triangle.
Image marker() {
    Image m = solid(9, 7, {0, 0, 0});
    // Half widths by row about column 4: a row has 2 * half + 1 white pixels, so 1, 1, 3, 5, 7, 9,
    // 9 from the tip down. A half of 4 reaches columns 0 and 8, the image's edges.
    const int half[7] = {0, 0, 1, 2, 3, 4, 4};
    for (int y = 0; y < 7; ++y)
        for (int x = 4 - half[y]; x <= 4 + half[y]; ++x) m.at(x, y) = kWhite;
    return m;
}

class RadioStackPicture : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        gauge = testing_support::load_gauge(GetParam(), "Brevanolis");
        // The background fills the whole 418x366 picture with one colour, so whatever is drawn
        // over it can be counted by colour.
        dibs[0x3000] = make_dib(solid(418, 366, kScreen), 8);
        dibs[0x1700] = make_dib(solid(305, 239, kMaskGrey), 4);
        dibs[0x1701] = make_dib(solid(305, 239, {0, 0, 0}), 4);
        dibs[0x3100] = make_dib(marker(), 8);
        gauge->install();
        gauge->set_var(sim::var::supply, 1.0);
        gauge->set_bcd(23, 0x1850);
        gauge->frame();
    }

    Image picture() {
        std::vector<host::ElementView> views = gauge->frame();
        // The store is made anew for each picture and looks ids up in dibs; an id the test did not
        // fill in gives nullopt.
        host::render::BitmapStore store([this](uint32_t id) -> std::optional<std::vector<uint8_t>> {
            auto it = dibs.find(id);
            if (it == dibs.end()) return std::nullopt;
            return it->second;
        });
        static const host::render::TextRenderer text;
        return host::render::render_frame(gauge->elements(), views, store, text);
    }

    void power_on() { ASSERT_GE(gauge->click(370, 340), 0); }

    std::unique_ptr<host::GaugeHost> gauge;
    std::map<uint32_t, std::vector<uint8_t>> dibs;
};

TEST_P(RadioStackPicture, MaskCoversTheScreenUntilPowerIsOn) {
    Image off = picture();
    EXPECT_EQ(off.width, 418);
    EXPECT_EQ(off.height, 366);
    EXPECT_EQ(count_colour(off, kActiveCyan, off.bounds()), 0);
    EXPECT_EQ(count_colour(off, kMaskGrey, Rect{92, 34, 305, 239}), 305 * 239);

    power_on();
    Image on = picture();
    EXPECT_EQ(count_colour(on, kMaskGrey, on.bounds()), 0);
    EXPECT_GT(count_colour(on, kActiveCyan, kCom1ActiveText), 30);
}

TEST_P(RadioStackPicture, BearingTextShowsOnlyWithASignal) {
    power_on();
    gauge->set_var(550, 30);
    gauge->set_var(81, 90);
    gauge->set_var(49, 0);
    // Variables 550 and 81 keep their values over both pictures, so only variable 49 can make the
    // text appear.
    EXPECT_EQ(count_colour(picture(), kBearing, kNav1Bearing), 0);
    gauge->set_var(49, 1);
    EXPECT_GT(count_colour(picture(), kBearing, kNav1Bearing), 10);
}

struct Deflection {
    double value;
    int tip_x;  // column of the triangle's tip
};

TEST_P(RadioStackPicture, CdiMarkerMovesWithItsDeflectionAndHidesWithoutSignal) {
    power_on();
    gauge->set_var(49, 1);
    // 0.358267716535433 pixels a unit, rounded to the nearest pixel.
    for (Deflection d : {Deflection{0, 148}, Deflection{127, 193}, Deflection{-127, 103}, Deflection{20, 155}}) {
        gauge->set_var(40, d.value);
        Image p = picture();
        // 127 * 0.358267716535433 is just under 45.5, so it rounds to 45 and the tip lands on 148
        // + 45 = 193; 20 gives 7.17, so 155. The tip row has one white pixel, so the screen colour
        // just left of it pins the column and shows that the marker's black is not drawn.
        EXPECT_EQ(p.at(d.tip_x, 148), kWhite) << d.value;
        EXPECT_EQ(p.at(d.tip_x - 1, 148), kScreen) << d.value;
        EXPECT_EQ(count_colour(p, kWhite, Rect{d.tip_x - 4, 148, 9, 7}), 1 + 1 + 3 + 5 + 7 + 9 + 9) << d.value;
    }
    gauge->set_var(49, 0);
    Image hidden = picture();
    // The box spans columns 90 to 209, and the markers above reach from 99 to 197, so one left at
    // any of those places would be counted.
    EXPECT_EQ(count_colour(hidden, kWhite, Rect{90, 140, 120, 20}), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RadioStackPicture, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace tool_tests
