// The thread and process blocks a module finds at FS, and the one line for a block field or an
// import the host does not give, in this process and from a worker process's load.
#include "host/emu/guest_layout.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "tests/support/emulator_fixture.h"

namespace {

using emu_test::hex32;
using emu_test::host_error;
using host::emu::kProcessBlock;
using host::emu::kThreadBlock;

// As the fixture's `seen`.
struct Seen {
    uint32_t exception_list, stack_base, stack_limit, self, process_id, thread_id, peb, last_error;
    uint32_t self_by_address, esp, handler_chain, last_error_set, peb_flags, being_debugged, image_base, instance;
};

TEST(ThreadBlock, LibraryEntryFindsWhatWindowsGivesAThread) {
    // Not the preferred base, so the process block's image base is the one the host chose.
    const uint32_t base = 0x23450000;
    auto image = host::pe::Image::load_file(emu_test::fixture_path("thread_block"));
    ASSERT_NE(image.preferred_base(), base);
    auto rt = emu_test::load("thread_block", {.image_base = base});
    ASSERT_EQ(rt->export_address("seen"), base + image.export_rva("seen"));

    for (uint32_t reason : {1u, 0u}) {  // twice: the entry put the handler chain and last error back
        SCOPED_TRACE(reason);
        ASSERT_EQ(rt->call_entry(0, reason), 1u);
        auto s = rt->read<Seen>(rt->export_address("seen"));
        EXPECT_EQ(s.exception_list, 0xFFFFFFFFu);
        EXPECT_EQ(s.stack_base, host::emu::kStackTop);
        EXPECT_EQ(s.stack_limit, host::emu::kStackLow);
        EXPECT_LT(s.stack_limit, s.esp);
        EXPECT_LT(s.esp, s.stack_base);
        EXPECT_EQ(s.self, kThreadBlock);
        EXPECT_EQ(s.self_by_address, s.self) << "FS does not start at the block's Self";
        EXPECT_NE(s.process_id, 0u);
        EXPECT_NE(s.thread_id, 0u);
        EXPECT_NE(s.process_id, s.thread_id);
        EXPECT_EQ(s.process_id % 4 + s.thread_id % 4, 0u);  // Windows ids are multiples of four
        EXPECT_EQ(s.last_error, 0u);
        // The handler frame is a local of the entry, just above its ESP.
        EXPECT_GT(s.handler_chain, s.esp);
        EXPECT_LT(s.handler_chain, s.stack_base);
        EXPECT_EQ(s.last_error_set, 87u);
        EXPECT_EQ(s.peb, kProcessBlock);
        EXPECT_EQ(s.peb_flags, 0u);
        EXPECT_EQ(s.being_debugged, 0u);
        EXPECT_EQ(s.image_base, base);
        EXPECT_EQ(s.instance, base);
    }
}

TEST(ThreadBlock, MissingImportIsNamedInOneLine) {
    const std::string needle = "call to KERNEL32.dll!GetVersionExA, an import the host does not provide";
    auto rt = emu_test::load("missing_import", {});
    std::string message = host_error([&] { rt->call_entry(0, 1); });
    EXPECT_TRUE(emu_test::one_line(message)) << message;
    EXPECT_NE(message.find(needle), std::string::npos) << message;

    // A worker loads the gauge, whose entry runs first: its fault is the load's one line.
    std::string path = emu_test::fixture_path("missing_import");
    message = host_error([&] { host::worker::WorkerGaugeHost gauge("missing_import", [path] { return host::load_emulated_module(path); }); });
    EXPECT_TRUE(emu_test::one_line(message)) << message;
    EXPECT_NE(message.find(needle), std::string::npos) << message;
}

TEST(ThreadBlockFields, AccessToAFieldTheHostLacksStopsTheCallNamingIt) {
    struct Row {
        const char* hook;
        uint32_t at;  // of the access, from the hook's start
        std::string needle;
    };
    const std::string lacks = ", which the host does not provide";
    const std::string tib = " in thread block field ", pib = " in process block field ";
    const Row rows[] = {
        {"read_tls_pointer", 0, "read of 4 bytes at " + hex32(kThreadBlock + 0x2C) + tib + "fs:[0x2c]" + lacks},
        {"read_past_last_error", 0, "read of 4 bytes at " + hex32(kThreadBlock + 0x36) + tib + "fs:[0x38]" + lacks},
        {"write_tls_pointer", 0, "write of 4 bytes at " + hex32(kThreadBlock + 0x2C) + tib + "fs:[0x2c]" + lacks},
        {"read_process_heap", 6, "read of 4 bytes at " + hex32(kProcessBlock + 0x18) + pib + "0x18" + lacks},
        {"write_loader_data", 6, "write of 4 bytes at " + hex32(kProcessBlock + 0x0C) + pib + "0xc" + lacks},
        {"read_past_thread_page", 6, "read of 4 bytes at unmapped address " + hex32(kThreadBlock + host::emu::kPage)},
    };
    auto rt = emu_test::load("thread_block");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hook);
        host::Addr hook = rt->export_address(row.hook);
        std::string message = host_error([&] { rt->call_hook(hook); });
        EXPECT_TRUE(emu_test::one_line(message)) << message;
        EXPECT_NE(message.find(row.needle), std::string::npos) << message;
        EXPECT_EQ(emu_test::hex_after(message, "(eip "), hook + row.at) << message;
        EXPECT_EQ(emu_test::u32_at(*rt, "after"), 0u) << "the instruction after the access ran";
    }
    // The refused stores left nothing behind, and the given fields still answer.
    EXPECT_EQ(rt->read<uint32_t>(kThreadBlock + 0x2C), 0u);
    EXPECT_EQ(rt->read<uint32_t>(kProcessBlock + 0x0C), 0u);
    EXPECT_EQ(rt->call_entry(0, 1), 1u);
}

}  // namespace
