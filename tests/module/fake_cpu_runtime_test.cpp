// The emulated runtime over a scripted CPU (tests/emu/fake_cpu.h): a fault names the call as
// the host names it whatever the CPU; and records reached by field name.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/emu/address_hex.h"
#include "host/module/emulated_runtime.h"
#include "host/module/guest_records.h"
#include "tests/emu/fake_cpu.h"
#include "tests/support/emulator_fixture.h"

namespace {

using host::emu::Reg;
namespace emu = host::emu;

// A module runtime on the fake: the fixture's image is mapped, but its code is the test's.
// A fault inside a call carries the name the host gives the call, whatever the CPU.
TEST(FakeCpuRuntime, AFaultNamesTheCallItEnded) {
    using Cpu = emu_test::FakeCpu;
    auto ret = [](Cpu& c, uint32_t pop) {
        uint32_t esp = c.reg(Reg::esp);
        c.set_reg(Reg::esp, esp + 4 + pop);
        return c.word_at(esp);
    };
    struct Case {
        const char* what;
        std::function<uint32_t(Cpu&)> code;  // the module's function
        std::function<void(host::ModuleRuntime&, host::Addr fn)> call;
        std::string message;  // after "fake i386: "
    };
    const Case cases[] = {
        {"a store into read-only memory",
         [](Cpu& c) {
             c.refuse(emu::BadAccess::write_protected, 0x10001000, 4);
             return c.eip();
         },
         [](host::ModuleRuntime& rt, host::Addr fn) { rt.call_element(fn, 0x1000); },
         "element callback at %: write of 4 bytes to read-only memory at 0x10001000 (eip %)"},
        {"an endless loop",
         [](Cpu& c) {
             c.run_block(c.eip(), 8, 60);
             c.run_block(c.eip(), 8, 60);
             return c.eip();
         },
         [](host::ModuleRuntime& rt, host::Addr fn) { rt.call_hook(fn); },
         "hook at %: ran more than 100 instructions in one call (endless loop?) at eip %"},
        {"a mouse handler that pops nothing", [ret](Cpu& c) { return ret(c, 0); },
         [](host::ModuleRuntime& rt, host::Addr fn) { rt.call_mouse(fn, 0x1000, 1); },
         "mouse handler at % broke the stdcall convention: it must pop 8 argument bytes, it popped 0"},
        {"a service callback that keeps EDI",
         [ret](Cpu& c) {
             c.set_reg(Reg::edi, 0x1234);
             return ret(c, 12);
         },
         [](host::ModuleRuntime& rt, host::Addr fn) { rt.call_service(fn, 0x1000, 2, 0); },
         "service callback at % did not preserve EDI (0xb0000003 became 0x00001234)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<Cpu>();
        Cpu& cpu = *owned;
        host::EmulatorOptions options;
        options.max_instructions_per_call = 100;
        auto rt = host::load_emulated_module(emu_test::fixture_path("basic"), options, std::move(owned));
        host::Addr fn = rt->export_address("mouse_probe");
        cpu.at(static_cast<uint32_t>(fn), c.code);
        std::string expected = "fake i386: " + c.message;
        std::string fn_hex = emu::hex(fn);
        expected.replace(expected.find('%'), 1, fn_hex);
        if (auto eip = expected.find('%'); eip != std::string::npos) expected.replace(eip, 1, fn_hex);
        EXPECT_EQ(emu_test::host_error([&] { c.call(*rt, fn); }), expected);
        // The runtime stays usable: the next call runs.
        cpu.at(static_cast<uint32_t>(fn), [ret](Cpu& cc) { return ret(cc, 8); });
        EXPECT_EQ(rt->call_mouse(fn, 0x1000, 1), 0);
    }
}

// Several calls are one run of the CPU; a fault in the middle one names that call, and the
// calls after it never run.
TEST(FakeCpuRuntime, SeveralCallsAreOneRunAndAFaultNamesItsOwnCall) {
    using Cpu = emu_test::FakeCpu;
    // Keeps the convention, and leaves what a callee may: scratch registers, flags, sticky
    // x87 exceptions.
    auto ret8 = [](Cpu& c) {
        uint32_t esp = c.reg(Reg::esp);
        c.set_reg(Reg::esp, esp + 12);
        c.set_reg(Reg::eax, c.word_at(esp + 8) + 1);  // the flags argument, plus one
        for (Reg r : {Reg::ecx, Reg::edx}) c.set_reg(r, 0x99);
        c.set_reg(Reg::eflags, 0x8D7);
        c.set_reg(Reg::fpsw, 0x21);
        c.set_reg(Reg::fptag, 0x3FFF);
        return c.word_at(esp);
    };
    // What every call of a run must find, the first or not.
    static constexpr Reg kEntry[] = {Reg::eax, Reg::ecx, Reg::edx, Reg::ebx, Reg::esi, Reg::edi, Reg::ebp,
                                     Reg::eflags, Reg::fpsw, Reg::fptag};
    const std::vector<uint32_t> entry = {0, 0, 0, 0xB0000001, 0xB0000002, 0xB0000003, 0xB0000004,
                                         0x202, 0, 0xFFFF};
    struct Case {
        const char* what;
        std::function<uint32_t(Cpu&)> middle;
        std::string message;  // after "fake i386: mouse handler at %"; "" when it keeps the convention
    };
    const Case cases[] = {
        {"all keep the convention", ret8, ""},
        {"pops nothing",
         [](Cpu& c) {
             uint32_t esp = c.reg(Reg::esp);
             c.set_reg(Reg::esp, esp + 4);
             return c.word_at(esp);
         },
         " broke the stdcall convention: it must pop 8 argument bytes, it popped 0"},
        {"keeps EBP",
         [ret8](Cpu& c) {
             c.set_reg(Reg::ebp, 0x42);
             return ret8(c);
         },
         " did not preserve EBP (0xb0000004 became 0x00000042)"},
        {"runs too long",
         [](Cpu& c) {
             c.run_block(c.eip(), 8, 101);
             return c.eip();
         },
         ": ran more than 100 instructions in one call (endless loop?) at eip %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<Cpu>();
        Cpu& cpu = *owned;
        host::EmulatorOptions options;
        options.max_instructions_per_call = 100;
        auto rt = host::load_emulated_module(emu_test::fixture_path("basic"), options, std::move(owned));
        const host::Addr good = rt->export_address("mouse_probe"), bad = rt->export_address("mouse_cdecl");
        int good_calls = 0;
        cpu.at(static_cast<uint32_t>(good), [&](Cpu& cc) {
            ++good_calls;
            std::vector<uint32_t> found;
            for (Reg r : kEntry) found.push_back(cc.reg(r));
            EXPECT_EQ(found, entry) << "call " << good_calls;
            cc.run_block(cc.eip(), 8, 99);  // each call has the whole limit
            return ret8(cc);
        });
        cpu.at(static_cast<uint32_t>(bad), c.middle);
        const std::vector<host::ModuleCall> calls = {
            {.kind = host::ModuleCall::Kind::mouse, .fn = good, .target = 0x1000, .code = 1},
            {.kind = host::ModuleCall::Kind::mouse, .fn = bad, .target = 0x1000, .code = 2},
            {.kind = host::ModuleCall::Kind::mouse, .fn = good, .target = 0x1000, .code = 3},
        };
        struct Results final : host::CallObserver {
            void before(std::size_t) override {}
            void after(std::size_t, const host::CallResult& r) override { eax.push_back(r.eax); }
            std::vector<uint32_t> eax;
        } results;
        int runs = cpu.runs();
        if (c.message.empty()) {
            rt->call_each(calls, results);
            EXPECT_EQ(results.eax, (std::vector<uint32_t>{2, 3, 4}));
            EXPECT_EQ(good_calls, 2);
        } else {
            std::string expected = "fake i386: mouse handler at % " + c.message;
            expected.replace(expected.find('%'), 2, emu::hex(bad));
            if (auto eip = expected.find('%'); eip != std::string::npos) expected.replace(eip, 1, emu::hex(bad));
            EXPECT_EQ(emu_test::host_error([&] { rt->call_each(calls, results); }), expected);
            EXPECT_EQ(results.eax, std::vector<uint32_t>{2});
            EXPECT_EQ(good_calls, 1);
        }
        EXPECT_EQ(cpu.runs(), runs + 1);
    }
}

// Record fields by member pointer land where the 32-bit contract puts them.
TEST(GuestRef, FieldsByNameAtTheContractsOffsets) {
    using String = frame::StringElementT<frame::Guest32>;
    using Header = frame::ElementHeaderT<frame::Guest32>;
    const host::GuestRef<String> string(0x1000);
    EXPECT_EQ(string.field(&String::text_capacity), 0x1000u + 132);
    EXPECT_EQ(string.field(&String::source, 0), 0x1000u + 40);
    EXPECT_EQ(string.field(&String::source, 2), 0x1000u + 40 + 2 * sizeof(frame::HostVar));
    EXPECT_THROW(string.field(&String::source, 3), host::HostError);
    EXPECT_EQ(host::GuestRef<Header>(0x2000).field(&Header::image_flags), 0x2000u + 28);
    EXPECT_EQ(host::GuestRef<frame::HostVar>(0x3000).field(&frame::HostVar::value), 0x3000u + 8);
    using Header64 = frame::ElementHeaderT<frame::Guest64>;
    EXPECT_EQ(host::GuestRef<Header64>(0).field(&Header64::image_flags), offsetof(Header64, image_flags));
}

}  // namespace
