// A gauge's journal within its bounds: values between two calls fold into one each, a long
// session gives a new build only its newest draw passes and pointer calls and counts the rest,
// and nothing a replay sends is left for the model. On both backends.
#include <gtest/gtest.h>

#include "frame/sim_ids.h"
#include "host/engine/gauge_journal.h"
#include "host/limits.h"
#include "tests/support/backends.h"

namespace {

using host::engine::GaugeJournal;
using testing_support::Backend;

class Journal : public ::testing::TestWithParam<Backend> {};

TEST_P(Journal, ValuesBetweenTwoCallsFoldIntoTheLastOfEach) {
    GaugeJournal journal;
    journal.frame();
    for (int i = 0; i < 10'000; ++i) {
        journal.set(sim::var::tick_count, i);
        journal.bcd(sim::var::com1_standby, static_cast<uint32_t>(i));
    }
    EXPECT_EQ(journal.entries(), 3u);
    journal.frame();
    journal.set(sim::var::tick_count, 1);
    EXPECT_EQ(journal.entries(), 5u) << "a value after a frame folded into one before it";
    auto host = testing_support::load_gauge(GetParam(), "Brevanolis");
    host->install();
    journal.replay(*host, 0);
    EXPECT_EQ(host->var(sim::var::tick_count), 1);
}

TEST_P(Journal, ALongSessionReplaysItsNewestCallsAndSaysWhatItSkipped) {
    struct Case {
        const char* what;
        uint64_t draws, pointers;  // given to the journal
    };
    const uint64_t frames = host::limits::kReplayFrames, pointers = host::limits::kReplayPointers;
    for (Case c : {Case{"within the bounds", frames, pointers}, Case{"past the draws", 2 * frames + 5, 3},
                   Case{"past the clicks", 7, 3 * pointers + 1}}) {
        SCOPED_TRACE(c.what);
        GaugeJournal journal;
        for (uint64_t i = 0; i < std::max(c.draws, c.pointers); ++i) {
            if (i < c.pointers) journal.click(20, 20);  // COM1 knob: a key event each
            if (i < c.draws) journal.frame();
        }
        EXPECT_LE(journal.entries(), 2 * (frames + pointers)) << "the journal outgrew its bounds";
        auto host = testing_support::load_gauge(GetParam(), "Brevanolis");
        host->install();
        host->take_key_events();
        GaugeJournal::Replayed r = journal.replay(*host, 0);
        EXPECT_EQ(r.draws, std::min(c.draws, frames));
        EXPECT_EQ(r.pointers, std::min(c.pointers, pointers));
        EXPECT_EQ(r.skipped_draws, c.draws - r.draws);
        EXPECT_EQ(r.skipped_pointers, c.pointers - r.pointers);
        EXPECT_TRUE(host->take_key_events().empty()) << "the replay left its key events for the model";
        bool skipped = r.skipped_draws + r.skipped_pointers > 0;
        EXPECT_EQ(r.summary().find("skipped") != std::string::npos, skipped) << r.summary();
        if (skipped)
            EXPECT_NE(r.summary().find("the oldest " + std::to_string(r.skipped_draws) + " draw passes and " +
                                       std::to_string(r.skipped_pointers) + " clicks"),
                      std::string::npos)
                << r.summary();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Journal, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
