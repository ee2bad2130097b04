// Calls into an emulated module: the library entry, stdcall argument order and clean-up,
// x87 results, callee-saved registers, instruction counting and runaway code.
#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/support/emulator_fixture.h"

namespace {

using emu_test::host_error;
using emu_test::u32_at;

// GoogleTest builds a new fixture object for each test, so SetUp gives every test its own freshly
// loaded module. That is why the tests can compare counters in module memory, such as hook_calls,
// with exact totals that start from zero.
class BasicModule : public ::testing::Test {
protected:
    void SetUp() override { rt = emu_test::load("basic"); }
    host::Addr fn(const std::string& name) const { return rt->export_address(name); }
    host::Addr point(int32_t x, int32_t y) { return emu_test::put_point(*rt, x, y); }
    std::unique_ptr<host::ModuleRuntime> rt;
};

TEST_F(BasicModule, EntryGetsInstanceReasonAndNullReserved) {
    // The file is parsed a second time only to learn its preferred base. No image_base option is
    // set here, so the instance the module sees must be that address, although the calls below
    // pass 0 first.
    auto image = host::pe::Image::load_file(emu_test::fixture_path("basic"));
    EXPECT_EQ(rt->call_entry(0, 1), 1u);
    EXPECT_EQ(rt->call_entry(0, 0), 1u);
    EXPECT_EQ(u32_at(*rt, "entry_calls"), 2u);
    EXPECT_EQ(u32_at(*rt, "entry_log", 0), 1u);
    EXPECT_EQ(u32_at(*rt, "entry_log", 1), 0u);
    EXPECT_EQ(u32_at(*rt, "entry_instance"), image.preferred_base());
    EXPECT_EQ(u32_at(*rt, "entry_reserved"), 0u);
}

TEST(EntryFails, EntryResultIsReturned) {
    auto rt = emu_test::load("entry_fails");
    EXPECT_EQ(rt->call_entry(0, 1), 0u);
}

TEST_F(BasicModule, DescribeNamesTheFile) {
    EXPECT_EQ(rt->describe(), "emulated basic.dll");
    EXPECT_EQ(rt->pointer_size(), 4u);
}

TEST_F(BasicModule, MouseArgumentsArriveInOrder) {
    struct Row {
        int32_t x, y;
        uint32_t flags;
    };
    // The weights 1000, 10 and 1 make a mix-up visible: {3, 4, 5} gives 3000 + 40 + 5 = 3045,
    // while swapped coordinates would give 4035. The negative rows show that the coordinates keep
    // their sign.
    for (Row r : {Row{3, 4, 5}, Row{-7, 12, 0x20000000}, Row{0, 0, 0}, Row{2000, -3, 1}}) {
        int32_t expected = r.x * 1000 + r.y * 10 + static_cast<int32_t>(r.flags);
        EXPECT_EQ(rt->call_mouse(fn("mouse_probe"), point(r.x, r.y), r.flags), expected)
            << r.x << "," << r.y << "," << r.flags;
    }
}

TEST_F(BasicModule, ServiceArgumentsArriveInOrder) {
    rt->call_service(fn("service_probe"), 0x12345678, 6, 0xCAFE);
    EXPECT_EQ(u32_at(*rt, "service_log", 0), 0x12345678u);
    EXPECT_EQ(u32_at(*rt, "service_log", 1), 6u);
    EXPECT_EQ(u32_at(*rt, "service_log", 2), 0xCAFEu);
}

TEST_F(BasicModule, HookRunsEachTime) {
    for (int i = 0; i < 3; ++i) rt->call_hook(fn("hook_counter"));
    EXPECT_EQ(u32_at(*rt, "hook_calls"), 3u);
}

TEST_F(BasicModule, WrongStackCleanUpIsReported) {
    struct Row {
        const char* what;
        std::function<void()> call;
        const char* expected;
    };
    // A stdcall callee removes its own arguments, four bytes each here. A service call pushes
    // three, so 12 bytes must go, but a callee built for two pops 8. A mouse call pushes two, and
    // a cdecl callee leaves all 8 bytes to its caller.
    Row rows[] = {
        {"stdcall with 2 arguments called with 3",
         [&] { rt->call_service(fn("service_two_args"), 1, 2, 3); },
         "must pop 12 argument bytes, it popped 8"},
        {"cdecl handler", [&] { rt->call_mouse(fn("mouse_cdecl"), point(1, 2), 3); },
         "must pop 8 argument bytes, it popped 0"},
    };
    for (const Row& row : rows) {
        std::string message = host_error(row.call);
        EXPECT_NE(message.find("stdcall"), std::string::npos) << row.what << ": " << message;
        EXPECT_NE(message.find(row.expected), std::string::npos) << row.what << ": " << message;
        EXPECT_TRUE(emu_test::one_line(message)) << message;
    }
    // The runtime recovers: the next call starts on a fresh stack.
    rt->call_hook(fn("hook_counter"));
    EXPECT_EQ(u32_at(*rt, "hook_calls"), 1u);
}

// Written byte for byte into guest memory, so the layout must match what the module reads. The
// explicit pad puts a at offset 8 and b at offset 16 even under a 32-bit ABI that aligns double to
// 4.
struct ArithRequest {
    uint32_t op;
    uint32_t pad;
    double a, b;
};

TEST_F(BasicModule, DoubleResultsMatchIeeeDoubleArithmetic) {
    // Besides plain values, the rows reach the edges: 1e308 * 10 overflows to infinity, 1 / 0 is
    // infinite, -0.0 / 0.0 is NaN, and 1e-300 * 1e-300 underflows to zero.
    const double values[][2] = {{1.0, 3.0},       {0.1, 0.2},        {1e308, 10.0}, {-2.5, 1e-300},
                                {123456.789, 1e-7}, {1.0, 0.0},       {-0.0, 0.0},   {7.0, -3.0},
                                {M_PI, M_E},       {1e-300, 1e-300}};
    host::Addr request = rt->allocate(sizeof(ArithRequest));
    for (const auto& v : values) {
        for (uint32_t op = 0; op < 4; ++op) {
            rt->write(request, ArithRequest{op, 0, v[0], v[1]});
            double expected = op == 0 ? v[0] + v[1] : op == 1 ? v[0] - v[1] : op == 2 ? v[0] * v[1] : v[0] / v[1];
            double got = rt->call_element(fn("element_arith"), request);
            // Compares bits, because == would accept 0.0 for -0.0 and would reject a NaN even when
            // both sides hold the same one.
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << "op " << op << " on " << v[0] << ", " << v[1] << ": got " << got << " expected " << expected;
        }
    }
}

TEST_F(BasicModule, X87RunsAtDoublePrecisionLikeAWindowsThread) {
    // (a + b) - a: 64-bit precision keeps b, 53-bit precision (control word 0x027F) loses it.
    const double rows[][2] = {{1.0, std::ldexp(1.0, -53)}, {1.0, std::ldexp(1.0, -60)}, {1024.0, std::ldexp(1.0, -43)}};
    host::Addr request = rt->allocate(sizeof(ArithRequest));
    for (const auto& r : rows) {
        rt->write(request, ArithRequest{0, 0, r[0], r[1]});
        double at_53 = (r[0] + r[1]) - r[0];
        double at_64 = static_cast<double>((static_cast<long double>(r[0]) + r[1]) - r[0]);
        // For 1 and 2^-53 the sum is a tie that rounds to even, so at_53 is 0 while at_64 is
        // 2^-53. The host needs a long double wider than double; otherwise both values agree and
        // the row proves nothing.
        ASSERT_NE(at_53, at_64) << "row does not tell the precisions apart";
        EXPECT_EQ(rt->call_element(fn("element_precision"), request), at_53) << r[1];
    }
}

TEST_F(BasicModule, ExtendedSt0IsRoundedToNearestDouble) {
    // Doubles just above 1 are 2^-52 apart, so 1 + 2^-53 is exactly halfway. The extra 2^-60 tips
    // it over, and rounding to nearest gives 1 + 2^-52. The 64-bit x87 mantissa holds all three
    // terms.
    long double in_st0 = 1.0L + 0x1p-53L + 0x1p-60L;
    double nearest = static_cast<double>(in_st0);
    ASSERT_NE(nearest, 1.0);  // truncating the mantissa would give 1.0
    EXPECT_EQ(rt->call_element(fn("element_extended"), 0), nearest);
}

TEST_F(BasicModule, VolatileFloatStoreRoundsToSingle) {
    // Among these, 16777217 is 2^24 + 1, which a float cannot hold and which rounds to 16777216.
    // 1e-40 becomes a subnormal float, and the two zeros check that the sign survives.
    const double values[] = {0.1, 1.0 / 3.0, 16777217.0, -2.675, 1e-40, 3.4028235e38, 123456.789, 0.0, -0.0};
    host::Addr slot = rt->allocate(8);
    for (double v : values) {
        rt->write(slot, v);
        double expected = static_cast<double>(static_cast<float>(v));
        double got = rt->call_element(fn("element_to_single"), slot);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << v << ": got " << got << " expected " << expected;
    }
    // Kept out of the table because C++ leaves the conversion of an out-of-range double to float
    // undefined, so the expected value is spelled out instead of computed on the host.
    rt->write(slot, 1e39);  // past the float range: infinity
    EXPECT_EQ(rt->call_element(fn("element_to_single"), slot), std::numeric_limits<double>::infinity());
}

TEST_F(BasicModule, MissingSt0ResultIsReported) {
    std::string message = host_error([&] { rt->call_element(fn("element_returns_int"), 0x40); });
    EXPECT_NE(message.find("returned no value in ST(0)"), std::string::npos) << message;
}

TEST_F(BasicModule, FloatResultOverAnotherValueIsUnbalanced) {
    std::string message = host_error([&] { rt->call_element(fn("element_leaves_two"), 0); });
    // The x87 top of stack starts at 0 and moves down with each push, wrapping to 7. An element
    // callback must end at 7, with just its result on the stack; a second value below it leaves
    // the top at 6.
    EXPECT_NE(message.find("x87 stack unbalanced (top of stack 6, expected 7)"), std::string::npos) << message;
    // A status word of 0 means both that the top of stack is back at 0 and that no exception flag
    // is still set.
    EXPECT_EQ(rt->call_mouse(fn("mouse_status_word"), 0, 0), 0);  // the next call starts clean
}

// A hook has no floating-point result, so a value it leaves on the x87 stack is an error. The
// multiplication afterwards (op 2, 3 * 4 = 12) shows that the leftover does not disturb the next
// call's result.
TEST_F(BasicModule, UnbalancedX87StackIsReportedAndRecovered) {
    std::string message = host_error([&] { rt->call_hook(fn("hook_push_x87")); });
    EXPECT_NE(message.find("x87 stack unbalanced"), std::string::npos) << message;
    host::Addr request = rt->allocate(sizeof(ArithRequest));
    rt->write(request, ArithRequest{2, 0, 3.0, 4.0});
    EXPECT_EQ(rt->call_element(fn("element_arith"), request), 12.0);
}

TEST_F(BasicModule, CallsStartWithTheWindowsFloatingPointState) {
    const uint32_t control_word = 0x027F, mxcsr = 0x1F80;  // Windows thread defaults
    // Both control registers come back in one integer, MXCSR in the high half and the x87 control
    // word in the low half: 0x1F80027F. The values select 53-bit x87 precision and mask the
    // floating-point exceptions.
    EXPECT_EQ(static_cast<uint32_t>(rt->call_mouse(fn("mouse_control_words"), 0, 0)), mxcsr << 16 | control_word);
    // A failed call leaves neither stack entries nor sticky flags for the next one.
    EXPECT_NE(host_error([&] { rt->call_hook(fn("hook_push_x87")); }), "");
    EXPECT_NE(host_error([&] { rt->call_element(fn("element_returns_int"), 0); }), "");
    EXPECT_EQ(rt->call_mouse(fn("mouse_status_word"), 0, 0), 0);
}

TEST_F(BasicModule, ClobberedCalleeSavedRegisterIsReported) {
    std::string message = host_error([&] { rt->call_hook(fn("hook_clobber_ebx")); });
    EXPECT_NE(message.find("did not preserve EBX"), std::string::npos) << message;
    // The value the hook left in EBX. Naming it in the message helps to find the code that
    // overwrote the register.
    EXPECT_NE(message.find("0x00001234"), std::string::npos) << message;
}

TEST(InstructionCount, CountsExactlyTheModuleInstructions) {
    for (bool each : {false, true}) {
        host::EmulatorOptions options;
        options.count_each_instruction = each;
        auto rt = emu_test::load("basic", options);
        host::Addr loop = rt->export_address("mouse_count_loop");
        for (uint32_t n : {1u, 10u, 1000u, 100000u}) {
            uint64_t before = rt->instruction_count().value();
            EXPECT_EQ(rt->call_mouse(loop, n, 0), 0);
            // The loop costs two instructions a round and three outside it, so n = 10 must add 23.
            // Taking the difference leaves out earlier calls, and an exact match shows that the
            // host's own entry and return code is not counted.
            EXPECT_EQ(rt->instruction_count().value() - before, 2ull * n + 3) << "n " << n << " each " << each;
        }
    }
}

TEST(InstructionCount, BlockAndPerInstructionCountsAgree) {
    uint64_t counts[2];
    for (int each = 0; each < 2; ++each) {
        host::EmulatorOptions options;
        options.count_each_instruction = each == 1;
        auto rt = emu_test::load("basic", options);
        rt->call_entry(0, 1);
        host::Addr request = rt->allocate(sizeof(ArithRequest));
        for (uint32_t op = 0; op < 4; ++op) {
            rt->write(request, ArithRequest{op, 0, 1.5, 2.5});
            rt->call_element(rt->export_address("element_arith"), request);
        }
        rt->call_hook(rt->export_address("hook_counter"));
        counts[each] = rt->instruction_count().value();
    }
    // Without this check, two counters that never moved would also pass as equal.
    EXPECT_GT(counts[0], 0u);
    EXPECT_EQ(counts[0], counts[1]);
}

// The second call runs 2 * 4000 + 3 = 8003 instructions, which fits in 10000 by itself. It would
// throw, and so fail the test, if the instructions spent by the endless loop still counted.
TEST(Runaway, EndlessLoopFailsTheCall) {
    host::EmulatorOptions options;
    options.max_instructions_per_call = 10000;
    auto rt = emu_test::load("basic", options);
    std::string message = host_error([&] { rt->call_hook(rt->export_address("hook_forever")); });
    EXPECT_NE(message.find("more than 10000 instructions"), std::string::npos) << message;
    // The budget is per call.
    rt->call_mouse(rt->export_address("mouse_count_loop"), 4000, 0);
}

TEST_F(BasicModule, CpuExceptionIsReported) {
    std::string message = host_error([&] { rt->call_hook(fn("hook_divide_by_zero")); });
    EXPECT_NE(message.find("divide error"), std::string::npos) << message;
}

TEST(Relocation, ImageWorksAwayFromItsPreferredBase) {
    auto image = host::pe::Image::load_file(emu_test::fixture_path("basic"));
    // The last base rounds the image size down to whole 64 KiB units: a size of 0x12000 gives
    // 0x7FFE0000 and an end of 0x7FFF2000. The image thus lies high but still ends below
    // 0x80000000.
    for (uint32_t base : {image.preferred_base(), 0x30000000u, 0x7FFF0000u - image.size_of_image() / 0x10000 * 0x10000}) {
        host::EmulatorOptions options;
        options.image_base = base;
        auto rt = emu_test::load("basic", options);
        host::Addr calls = rt->export_address("entry_calls");
        EXPECT_EQ(calls, base + image.export_rva("entry_calls"));
        // data_pointer holds an absolute address stored in the image, so it matches only if
        // relocation has added the distance between the actual and the preferred base.
        EXPECT_EQ(u32_at(*rt, "data_pointer"), calls) << std::hex << base;
        EXPECT_EQ(rt->call_entry(0, 1), 1u);
        EXPECT_EQ(u32_at(*rt, "entry_instance"), base);
        EXPECT_EQ(rt->read<uint32_t>(calls), 1u);
    }
}

TEST_F(BasicModule, OddStackAddressesKeepTheirValues) {
    host::Addr request = rt->allocate(sizeof(ArithRequest));
    for (const auto& v : {std::pair{1.5, 2.25}, std::pair{-1e300, 3e299}, std::pair{0.1, 0.2}}) {
        rt->write(request, ArithRequest{0, 0, v.first, v.second});
        double expected = v.first + v.second;
        double got = rt->call_element(fn("element_misaligned_stack"), request);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << v.first << " + " << v.second << " gave " << got;
    }
}

TEST(HostWrites, NewCodeRunsAndIsCountedAfterTheOldRan) {
    for (bool each : {false, true}) {
        host::EmulatorOptions options;
        options.count_each_instruction = each;
        auto rt = emu_test::load("basic", options);
        host::Addr hook = rt->export_address("hook_counter");
        rt->call_hook(hook);
        rt->call_hook(hook);
        ASSERT_EQ(u32_at(*rt, "hook_calls"), 2u);
        // A bare return is a valid body here because a hook takes no arguments, so there is
        // nothing for stdcall to pop.
        const uint8_t ret = 0xC3;  // the translated body is replaced by a bare return
        rt->write(hook, &ret, 1);
        uint64_t before = rt->instruction_count().value();
        rt->call_hook(hook);
        EXPECT_EQ(u32_at(*rt, "hook_calls"), 2u) << "each " << each;
        // Only the return may be counted. A larger number would mean that the instruction count of
        // the replaced body was still in use.
        EXPECT_EQ(rt->instruction_count().value() - before, 1u) << "each " << each;
    }
}

TEST_F(BasicModule, HostInterruptVectorFromModuleCodeIsAnException) {
    std::string message = host_error([&] { rt->call_hook(fn("hook_host_vector")); });
    EXPECT_NE(message.find("CPU exception 129"), std::string::npos) << message;
    uint64_t eip = emu_test::hex_after(message, "at eip ");
    EXPECT_GE(eip, fn("hook_host_vector")) << message;
    // The int instruction is two bytes long and EIP may already be past it when the exception is
    // reported, so any address from the start of the hook to two bytes on is accepted.
    EXPECT_LE(eip, fn("hook_host_vector") + 2) << message;
    rt->call_hook(fn("hook_counter"));  // still usable
    EXPECT_EQ(u32_at(*rt, "hook_calls"), 1u);
}

TEST_F(BasicModule, ExportsByOrdinalAndMissingExport) {
    auto image = host::pe::Image::load_file(emu_test::fixture_path("basic"));
    for (const host::pe::Export& e : image.exports())
        EXPECT_EQ(rt->export_address("#" + std::to_string(e.ordinal)), rt->export_address(e.name)) << e.name;
    std::string message = host_error([&] { rt->export_address("NoSuchExport"); });
    EXPECT_EQ(message, "basic.dll: no export named NoSuchExport");
    message = host_error([&] { rt->export_address("#999"); });
    EXPECT_EQ(message, "basic.dll: no export with ordinal 999");
}

TEST_F(BasicModule, NullCallbackIsReported) {
    std::string message = host_error([&] { rt->call_hook(0); });
    EXPECT_NE(message.find("null"), std::string::npos) << message;
}

}  // namespace

namespace {

TEST(Relocation, BaseThatCannotHoldTheImageIsRefused) {
    // 0x30001000 is not a multiple of 64 KiB, and 0xFFFF0000 leaves only 64 KiB before the end of
    // the 32-bit address space.
    for (uint32_t base : {0x00100000u, 0x30001000u, 0xFFFF0000u}) {
        host::EmulatorOptions options;
        options.image_base = base;
        std::string message = emu_test::host_error([&] { emu_test::load("basic", options); });
        EXPECT_EQ(message, "basic.dll: cannot place the image at " + emu_test::hex32(base));
    }
}

}  // namespace
