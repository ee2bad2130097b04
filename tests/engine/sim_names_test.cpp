// The names of frame/sim_ids.h: every one reads back as its token, numbers stay numbers.
#include <gtest/gtest.h>

#include <string>

#include "host/engine/sim_names.h"

namespace tool_tests {
namespace {

TEST(SimNames, EveryNamedTokenReadsBackAndNumbersStayNumbers) {
    std::size_t named = 0;
    for (uint32_t id = 0; id < 70000; ++id) {
        if (std::optional<std::string> name = host::engine::variable_name(id)) {
            ++named;
            EXPECT_EQ(host::engine::parse_variable(*name, "v"), id) << *name;
        }
        if (std::optional<std::string> name = host::engine::key_event_name(id)) {
            ++named;
            EXPECT_EQ(host::engine::parse_key_event(*name, "k"), id) << *name;
        }
    }
    EXPECT_EQ(named, 30u + 33u);  // frame/sim_ids.h's variables and key events
    EXPECT_EQ(host::engine::parse_variable("617", "v"), 617u);
    EXPECT_EQ(host::engine::parse_variable("COM1_STANDBY", "v"), 617u);
    EXPECT_EQ(host::engine::parse_key_event("0x10065", "k"), 65637u);
    EXPECT_EQ(host::engine::variable_label(617), "617 (com1_standby)");
    EXPECT_EQ(host::engine::key_event_label(5), "5");
}

}  // namespace
}  // namespace tool_tests
