// The host knows an id by its name in frame/sim_ids.h or by a row of the model's table; every
// row's id is known, and an id in neither is not.
#include <gtest/gtest.h>

#include <string>

#include "frame/sim_ids.h"
#include "host/model/sim_model.h"
#include "host/model/sim_names.h"

namespace {

using namespace host::model;

TEST(SimNames, TokensAndKeyEventsByTheirNames) {
    struct Case {
        uint32_t id;
        bool key;
        const char* name;
    };
    const Case cases[] = {
        {sim::var::tick_count, false, "tick_count"}, {sim::var::com_both_selected, false, "com_both_selected"},
        {sim::var::supply, false, "supply"},         {sim::key::atc_menu, true, "atc_menu"},
        {sim::key::on_press_second, true, "on_press_second"}, {sim::key::adf_tenths_inc, true, "adf_tenths_inc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = c.key ? key_event_name(c.id) : variable_name(c.id);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_TRUE(c.key ? known_key_event(c.id) : known_variable(c.id));
        // The two kinds are apart: a key event's id is no token, and the other way round.
        EXPECT_EQ(c.key ? variable_name(c.id) : key_event_name(c.id), nullptr);
    }
}

TEST(SimNames, EveryModelRowIsKnownAndOtherIdsAreNot) {
    for (const ModelRow& row : model_table()) {
        SCOPED_TRACE(row.name);
        if (row.trigger == Trigger::key_event) EXPECT_TRUE(known_key_event(row.id));
        else EXPECT_TRUE(known_variable(row.id));
    }
    for (uint32_t id : {0u, 2u, 4242u, 70001u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(known_variable(id)) << id;
        EXPECT_FALSE(known_key_event(id)) << id;
    }
}

}  // namespace
