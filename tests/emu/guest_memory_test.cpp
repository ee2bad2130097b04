// Writes by module code outside its writable memory fail the call with the address and EIP.
#include "tests/support/emulator_fixture.h"

namespace {

using emu_test::hex32;
using emu_test::hex_after;
using emu_test::host_error;
using emu_test::u32_at;

// Each test loads the "basic" fixture afresh and drives its exports through the runtime, then
// checks either what landed in guest memory or the text of the error that ended the call. Failing
// calls run inside host_error, and the message it returns is searched for the kind of access, its
// address and the EIP. Reads and writes made by the host itself carry no instruction, so they are
// checked for wording of their own.
class MemoryGuard : public ::testing::Test {
protected:
    void SetUp() override { rt = emu_test::load("basic"); }
    host::Addr fn(const std::string& name) const { return rt->export_address(name); }
    std::unique_ptr<host::ModuleRuntime> rt;
};

TEST_F(MemoryGuard, StoresInsideAHostBufferAreAllowed) {
    host::Addr buffer = rt->allocate(8);
    // Offsets 0 to 7 cover the whole allocation, which makes the limit exact: 7 is accepted here
    // and 8 is refused in the next test.
    for (uint32_t offset = 0; offset < 8; ++offset) {
        EXPECT_EQ(rt->call_mouse(fn("mouse_store_byte"), buffer, offset), 0);
        EXPECT_EQ(rt->read<uint8_t>(buffer + offset), 0x5A);
    }
}

TEST_F(MemoryGuard, StorePastAHostBufferFailsWithAddressAndEip) {
    host::Addr buffer = rt->allocate(8);
    host::Addr store = fn("mouse_store_byte");
    // Offset 8 is the first byte outside, reported as 0 bytes past the end; 9 gives 1 and 15 gives
    // 7. Allocations start on multiples of 16, so even the padding up to the next multiple is
    // refused.
    for (uint32_t offset : {8u, 9u, 15u}) {
        std::string message = host_error([&] { rt->call_mouse(store, buffer, offset); });
        EXPECT_TRUE(emu_test::one_line(message)) << message;
        EXPECT_NE(message.find("write of 1 bytes at " + hex32(buffer + offset)), std::string::npos) << message;
        EXPECT_NE(message.find(std::to_string(offset - 8) + " bytes past the end of host allocation " + hex32(buffer)),
                  std::string::npos)
            << message;
        uint64_t eip = hex_after(message, "(eip ");
        EXPECT_GE(eip, store) << message;
        EXPECT_LT(eip, store + 16) << message;  // the store instruction inside the handler
    }
}

TEST_F(MemoryGuard, AllowedWritesToOwnDataStackAndHostMemory) {
    host::Addr p = rt->allocate(8);
    // The values count up from the argument: 100 leaves 101 and 102 in the host buffer and 103 in
    // the module's own data and in the result.
    EXPECT_EQ(rt->call_mouse(fn("mouse_allowed_writes"), p, 100), 103);
    EXPECT_EQ(rt->read<int32_t>(p), 101);
    EXPECT_EQ(rt->read<int32_t>(p + 4), 102);
    EXPECT_EQ(u32_at(*rt, "data_word"), 103u);
}

TEST_F(MemoryGuard, WritesIntoReadOnlySectionsFail) {
    struct Row {
        const char* hook;
        const char* section;
        const char* target;  // export whose address is written, "" when not exported
    };
    for (Row row : {Row{"hook_write_rdata", ".rdata", "constant_word"}, Row{"hook_write_text", ".text", "hook_counter"}}) {
        std::string message = host_error([&] { rt->call_hook(fn(row.hook)); });
        EXPECT_TRUE(emu_test::one_line(message)) << message;
        EXPECT_NE(message.find(std::string("read-only section ") + row.section), std::string::npos) << message;
        EXPECT_NE(message.find("at " + hex32(fn(row.target))), std::string::npos) << message;
        uint64_t eip = hex_after(message, "(eip ");
        EXPECT_GE(eip, fn(row.hook)) << message;
        EXPECT_LT(eip, fn(row.hook) + 16) << message;
    }
    // The refused store must not have changed the constant before the call failed.
    EXPECT_EQ(u32_at(*rt, "constant_word"), 0x600DF00Du);
    // Still usable afterwards.
    EXPECT_EQ(rt->call_mouse(fn("mouse_allowed_writes"), rt->allocate(8), 1), 4);
}

TEST_F(MemoryGuard, UnmappedReadFails) {
    std::string message = host_error([&] { rt->call_hook(fn("hook_read_unmapped")); });
    EXPECT_NE(message.find("read of 4 bytes at unmapped address 0x00000020"), std::string::npos) << message;
    EXPECT_NE(message.find("(eip 0x"), std::string::npos) << message;
}

TEST_F(MemoryGuard, HostAccessOutsideGuestMemoryFails) {
    uint8_t bytes[32] = {};
    EXPECT_NE(host_error([&] { rt->read(0x10, bytes, 4); }).find("outside guest memory"), std::string::npos);
    // The end of this range, 0xFFFFFFF0 + 32, is 0x100000010; in 32-bit arithmetic it would wrap
    // to 0x10 and seem to lie below the start.
    EXPECT_NE(host_error([&] { rt->write(0xFFFFFFF0, bytes, 32); }).find("outside guest memory"), std::string::npos);
    EXPECT_NE(host_error([&] { rt->read(0x1'0000'0000ull, bytes, 1); }).find("outside guest memory"), std::string::npos);
}

TEST_F(MemoryGuard, AllocationsAreZeroedAlignedAndApart) {
    host::Addr previous_end = 0;
    for (std::size_t size : {1u, 7u, 64u, 0u, 4096u, 3u}) {
        host::Addr a = rt->allocate(size);
        EXPECT_EQ(a % 16, 0u);
        // Strictly greater, because a 64-byte block ends on a multiple of 16: rounding up alone
        // would put the next block right at its end, and a store one byte past it would hit a
        // neighbour. After the empty allocation it also means that size 0 still gets an address of
        // its own.
        EXPECT_GT(a, previous_end) << "allocations must leave a gap";
        std::string bytes = emu_test::read_bytes(*rt, a, size);
        EXPECT_EQ(bytes, std::string(size, '\0'));
        previous_end = a + size;
    }
}

}  // namespace
