// The unit's state words read directly, for what the screen alone cannot show: which
// actions write the start tick and the completion mark.
#include "tests/gauges/adf_transponder_fixture.h"
#include "tests/support/state_words.h"

namespace adf {
namespace {

class AdfTransponderWords : public AdfTransponderTest {
protected:
    int32_t word(const std::string& name) {
        if (!words)
            words = std::make_unique<testing_support::StateWords>(
                testing_support::symbols_path(GetParam(), "TESMORA"), *gauge);
        return words->read("tesmora::" + name);
    }
    std::unique_ptr<testing_support::StateWords> words;
};

TEST_P(AdfTransponderWords, OnlySwitchOnWritesTheStartTick) {
    switch_on_at(1000.75);
    EXPECT_EQ(word("selftest_start"), 1000);
    EXPECT_EQ(screen_at(1020), 4);
    // Switching off leaves it.
    gauge->set_var(tick, 1500);
    gauge->service(frame::kPreUpdate);
    press(kOn);
    EXPECT_EQ(word("power_on"), 0);
    EXPECT_EQ(word("selftest_start"), 1000);
    EXPECT_EQ(word("selftest_phase"), 4);
    // Evaluations while off return the unlit panel; no mark is written without a returned 6.
    EXPECT_EQ(screen_at(1037), 0);
    EXPECT_EQ(word("selftest_start"), 1000);
    EXPECT_EQ(word("selftest_phase"), 6);  // the phase follows the ticks, on or off
}

TEST_P(AdfTransponderWords, MarkIsWrittenOnlyWhenTheScreenOpens) {
    switch_on_at(200);
    EXPECT_EQ(screen_at(236), 6);
    EXPECT_EQ(word("selftest_start"), -100);
    // Off with the phase at 6: the unlit panel, and the mark stays as it is.
    press(kOn);
    EXPECT_EQ(screen_at(300), 0);
    EXPECT_EQ(word("selftest_start"), -100);
    // A new switch-on overwrites the mark with the tick count.
    switch_on_at(400);
    EXPECT_EQ(word("selftest_start"), 400);
}

INSTANTIATE_TEST_SUITE_P(Backends, AdfTransponderWords, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
}  // namespace adf
