// Each gauge's pictures as the session hands them over: a change laid over the picture before
// it is the whole new picture, pixel for pixel, on both backends.
#include <gtest/gtest.h>

#include <limits>

#include "host/serve/panel_session.h"
#include "tests/serve/page_pictures.h"
#include "tests/serve/serve_fixture.h"

namespace serve_tests {
namespace {

using host::serve::PanelSession;
using host::serve::SessionPictures;

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

class SessionPicturesTest : public ::testing::TestWithParam<testing_support::Backend> {
protected:
    PanelSession session{gauges({"Brevanolis", "TESMORA"}, GetParam())};
    ManualClock presses;
    std::vector<Rgba> held = std::vector<Rgba>(2);  // as a page built them from what it was handed
    std::vector<uint64_t> held_frame = std::vector<uint64_t>(2, kNone);
    int raw = 0, packed = 0;

    void click(int gauge, Point p) {
        presses.next_tick();
        EXPECT_FALSE(session.mouse().click(gauge, p.x, p.y).dropped);
    }
    // Takes what was handed over as a page does, and checks it against the whole picture.
    void follow(const std::string& step) {
        std::vector<SessionPictures::Published> published = session.pictures().published();
        for (std::size_t i = 0; i < published.size(); ++i) {
            const SessionPictures::Published& p = published[i];
            ASSERT_NE(p.shown, nullptr) << step;
            if (p.frame == held_frame[i]) continue;
            if (p.patch && p.patch->onto == held_frame[i]) {
                const SessionPictures::Patch& c = *p.patch;
                lay_over(held[i], c.rect.x, c.rect.y, c.rect.width, c.rect.height, c.raw, c.bytes);
                ++(c.raw ? raw : packed);
            } else {
                held[i] = decode_png(p.shown->png());
            }
            held_frame[i] = p.frame;
            Rgba whole = decode_png(session.pictures().frame_png(i));
            ASSERT_EQ(std::make_pair(held[i].width, held[i].height), std::make_pair(whole.width, whole.height));
            EXPECT_TRUE(held[i].data == whole.data) << step << ", gauge " << i << ": not the whole picture";
        }
    }
};

TEST_P(SessionPicturesTest, EachChangeLaidOverThePictureBeforeIsTheWholePicture) {
    session.mouse().set_clock(presses.clock());
    session.pictures().watch(true);
    session.clock().tick();
    follow("the first tick");
    click(0, kRadioOn);  // the whole screen lights: a large change
    follow("radio on");
    for (int i = 0; i < 3; ++i) {
        click(0, kCom1WholeUp);  // a few digits: a small one
        follow("COM 1 up " + std::to_string(i + 1));
        session.clock().tick();
        follow("a tick after COM 1 up");
    }
    click(1, kXpdrOn);
    for (int i = 0; i < 45; ++i) {  // dark, the splash fading in, then the screen open
        session.clock().tick();
        follow("transponder tick " + std::to_string(i + 1));
    }
    EXPECT_GT(raw, 0) << "no small change came raw";
    EXPECT_GT(packed, 0) << "no large change came as a PNG";
}

// Pictures drawn while no page watched (for a state, a tick) were never handed over: the next
// change is from the picture that was, and laid over it makes the whole.
TEST_P(SessionPicturesTest, AfterAGapTheChangeIsFromThePictureHandedOver) {
    session.mouse().set_clock(presses.clock());
    session.pictures().watch(true);
    session.clock().tick();
    follow("the first tick");
    const uint64_t handed = held_frame[0];
    session.pictures().watch(false);
    click(0, kRadioOn);
    session.clock().tick();
    EXPECT_GT(session.state(0).gauges[0].frame, handed) << "the lit screen drawn for the state";
    session.pictures().watch(true);
    click(0, kCom1WholeUp);
    SessionPictures::Published p = session.pictures().published()[0];
    ASSERT_NE(p.patch, nullptr);
    EXPECT_EQ(p.patch->onto, handed);
    follow("after the gap");
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionPicturesTest, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace serve_tests
