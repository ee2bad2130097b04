// The panel function table a module calls through: each word its own entry, services
// reaching the host, a missing entry named and a reentrant call refused.
#include "frame/sim_ids.h"
#include "tests/support/emulator_fixture.h"

namespace {

using emu_test::host_error;

// A module calls out through a table of entries, and the calls arrive at a service object that
// logs their arguments and answers from fields the test set beforehand. The fixture builds the
// table for that object and stores its address in the word at ImportTable + 4, which has to happen
// before an export calls through it. Each test then calls an export and compares what it returned
// with what the service saw. A lookup is answered in guest memory, as a double at offset 8 of the
// module's record.
struct RecordingServices : host::PanelServices {
    host::ModuleRuntime* rt = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> events;
    std::vector<host::Addr> lookups;
    double next_value = 0;
    uint32_t event_result = 0;
    bool reenter = false;
    void lookup_var(host::Addr var) override {
        lookups.push_back(var);
        rt->write(var + 8, next_value);
        // The outer call is still running here, so the runtime refuses this one and the error ends
        // the outer call as well.
        if (reenter) rt->call_hook(rt->export_address("send_event"));
    }
    uint32_t trigger_key_event(uint32_t id, uint32_t value) override {
        events.emplace_back(id, value);
        return event_result;
    }
};

class PanelTable : public ::testing::Test {
protected:
    void SetUp() override {
        rt = emu_test::load("panel");
        // lookup_var writes through this pointer, so it is set before the module can reach the
        // service.
        services.rt = rt.get();
        table = rt->make_panel_table(&services);
        rt->write(rt->export_address("ImportTable") + 4, static_cast<uint32_t>(table));
    }
    host::Addr point(int32_t x, int32_t y) { return emu_test::put_point(*rt, x, y); }
    std::unique_ptr<host::ModuleRuntime> rt;
    RecordingServices services;
    host::Addr table = 0;
};

TEST_F(PanelTable, TriggerKeyEventReachesTheHost) {
    services.event_result = 77;
    // The point's x arrives as the event id and its y as the value.
    EXPECT_EQ(rt->call_mouse(rt->export_address("send_event"), point(65637, 0), 0), 77);
    services.event_result = 0xFFFFFFFF;
    // The result is read as signed, so the service's 0xFFFFFFFF comes back as -1.
    EXPECT_EQ(rt->call_mouse(rt->export_address("send_event"), point(66372, 5), 0), -1);
    ASSERT_EQ(services.events.size(), 2u);
    EXPECT_EQ(services.events[0], std::make_pair(65637u, 0u));
    EXPECT_EQ(services.events[1], std::make_pair(66372u, 5u));
}

TEST_F(PanelTable, LookupVarFillsTheRecord) {
    host::Addr var = rt->allocate(16);
    rt->write(var, uint32_t{sim::var::supply});
    // Doubling is exact in binary floating point, so the results can be compared for equality:
    // 1.25 comes back as 2.5.
    for (double value : {0.0, 1.25, -3e10}) {
        services.next_value = value;
        EXPECT_EQ(rt->call_element(rt->export_address("lookup_doubled"), var), value * 2.0);
    }
    ASSERT_EQ(services.lookups.size(), 3u);
    EXPECT_EQ(services.lookups[0], var);
}

TEST_F(PanelTable, EveryWordOfTheTableIsItsOwnEntry) {
    std::set<uint32_t> entries;
    for (uint32_t offset = 0; offset < 0xA4; offset += 4) {
        uint32_t entry = rt->read<uint32_t>(table + offset);
        EXPECT_NE(entry, 0u) << offset;
        entries.insert(entry);
    }
    // The set drops duplicates, so a size of 0xA4 / 4 = 41 means no two words share an entry.
    EXPECT_EQ(entries.size(), 0xA4u / 4);
    EXPECT_GE(rt->allocate(1), table + 0xA4);  // nothing else lives inside the table
}

TEST_F(PanelTable, EntryTheHostDoesNotProvideFailsNamingIt) {
    // Offset 0x94 lies inside the table and its word is not zero; the error comes from calling the
    // entry, not from building the table.
    std::string message = host_error([&] { rt->call_mouse(rt->export_address("call_table_entry"), point(0, 0), 0x94); });
    EXPECT_TRUE(emu_test::one_line(message)) << message;
    EXPECT_NE(message.find("panel table entry 0x94"), std::string::npos) << message;
}

TEST_F(PanelTable, ReentrantCallFromAServiceIsRefused) {
    services.reenter = true;
    host::Addr var = rt->allocate(16);
    std::string message = host_error([&] { rt->call_element(rt->export_address("lookup_doubled"), var); });
    EXPECT_NE(message.find("while another call"), std::string::npos) << message;
    // The refusal must not leave the runtime marked as busy: the same call now works and doubles 4
    // to 8.
    services.reenter = false;
    services.next_value = 4;
    EXPECT_EQ(rt->call_element(rt->export_address("lookup_doubled"), var), 8.0);
}

}  // namespace
