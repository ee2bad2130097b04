// The deliberately faulty radio stack builds are caught when their real code runs.
#include <gtest/gtest.h>

#include "frame/sim_ids.h"
#include "host/module/emulated_runtime.h"
#include "host/gauge/in_process_gauge_host.h"
#include "tests/support/backends.h"

namespace {

constexpr std::size_t kHeadingText = 12, kGroundSpeedText = 11;

std::unique_ptr<host::InProcessGaugeHost> load_fault(const std::string& name, host::GaugeHostOptions options = {}) {
    return std::make_unique<host::InProcessGaugeHost>(
        host::load_emulated_module(std::string(FAULT_GAU_DIR) + "/" + name + ".gau"), options);
}

TEST(FaultFixtures, MissedSinglePrecisionRoundingShowsInTheResults) {
    auto loose = load_fault("BrevanolisLooseFloat");
    auto sound = testing_support::load_gauge(testing_support::Backend::emulated, "Brevanolis");
    for (host::GaugeHost* gauge : {loose.get(), sound.get()}) {
        gauge->set_var(sim::var::supply, 1);
        gauge->set_var(81, 0.1);
        gauge->set_var(832, 123.456);
    }
    auto loose_views = loose->frame();
    auto sound_views = sound->frame();
    EXPECT_EQ(sound_views[kHeadingText].result, static_cast<double>(0.1f));
    EXPECT_NE(loose_views[kHeadingText].result, sound_views[kHeadingText].result);
    EXPECT_NE(loose_views[kGroundSpeedText].result, sound_views[kGroundSpeedText].result);
    // The texts alone would not have told them apart.
    EXPECT_EQ(loose_views[kHeadingText].text, sound_views[kHeadingText].text);
}

TEST(FaultFixtures, OneByteOverrunFailsTheDraw) {
    // "118.50" fills a 6-byte buffer exactly: the faulty write puts its terminator one past it.
    auto overrun = load_fault("BrevanolisOverrun", {.text_capacity = 6});
    overrun->set_bcd(23, 0x1850);
    try {
        overrun->frame();
        FAIL() << "the overrun went unnoticed";
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("past"), std::string::npos) << error.what();
    }
    // The sound module leaves the same buffer intact.
    auto sound = testing_support::load_gauge(testing_support::Backend::emulated, "Brevanolis", {.text_capacity = 6});
    sound->set_bcd(23, 0x1850);
    EXPECT_EQ(sound->frame()[1].text, "118.5");
}

}  // namespace
