// A bounded differential run per module: the native build and the real module must agree
// on everything the host sees, step by step.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/fuzz/differential.h"

namespace {

using testing_support::Backend;

class Differential : public ::testing::TestWithParam<std::string> {};

TEST_P(Differential, NativeAndEmulatedAgreeStepByStep) {
    auto backends = testing_support::all_backends();
    Backend other = backends.back();  // the emulated module when the build has it
    for (uint64_t seed : {1u, 2u, 3u}) {
        fuzz::Outcome outcome = fuzz::run_differential(GetParam(), Backend::native, other, seed, 1500);
        EXPECT_EQ(outcome.mismatch, "") << "seed " << seed;
        EXPECT_EQ(outcome.steps_run, 1500u);
    }
}

// The worker hosts the same gauge host: whole operations and their results cross the socket
// with nothing lost, the variables set between operations included.
TEST_P(Differential, WorkerAndInProcessEmulatorAgreeStepByStep) {
    for (uint64_t seed : {4u, 5u}) {
        fuzz::Outcome outcome = fuzz::run_differential(GetParam(), Backend::emulated, Backend::worker, seed, 1500);
        EXPECT_EQ(outcome.mismatch, "") << "seed " << seed;
        EXPECT_EQ(outcome.steps_run, 1500u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, Differential, ::testing::Values(GAUGE_MODULE_NAMES));

}  // namespace
