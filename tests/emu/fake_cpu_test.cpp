// The emulator's layers over a scripted CPU (fake_cpu.h): a stub's arguments decoded from its
// signature and the bytes its own code pops, and the call convention check on what a
// callee left, each shown without building a module for it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frame/host_records.h"
#include "host/base/host_error.h"
#include "host/emu/address_hex.h"
#include "host/emu/call_convention.h"
#include "host/emu/call_fault.h"
#include "host/emu/guest_layout.h"
#include "host/emu/guest_memory.h"
#include "host/emu/stub_area.h"
#include "host/module/module_runtime.h"
#include "tests/emu/fake_cpu.h"

namespace {

using host::emu::Reg;
namespace emu = host::emu;

constexpr uint32_t kModuleReturn = 0x00400000;  // where the module's call to a stub returns
constexpr uint32_t kModuleFunction = 0x00400100;

class Services final : public host::PanelServices {
public:
    void lookup_var(host::Addr var) override { looked_up.push_back(var); }
    uint32_t trigger_key_event(uint32_t event_id, uint32_t value) override {
        events.push_back({event_id, value});
        return 77;
    }
    std::vector<host::Addr> looked_up;
    std::vector<std::pair<uint32_t, uint32_t>> events;
};

// The parts EmulatedRuntime wires, over the fake, with the interrupt doing what the
// runtime's does: the call driver's return ends the run, a stub is served.
struct Harness {
    Harness() {
        cpu.on_interrupt(&on_interrupt, this);
        stubs.on_sound([this](const host::SoundRequest& r) { sounds.push_back(r); });
        cpu.at(kModuleReturn, [](emu_test::FakeCpu& c) { c.stop(); return kModuleReturn; });
    }

    static void on_interrupt(void* self, uint32_t) {
        auto* h = static_cast<Harness*>(self);
        uint32_t at = h->cpu.eip() - 2;
        if (emu::CallDriver::returned_at(at) != emu::CallDriver::Return::none) return h->cpu.stop();
        if (const emu::StubSlot* slot = h->stubs.at(at))
            h->fault.guarded(h->cpu, [h, slot] { h->stubs.serve(*slot); });
        else
            h->fault.fault("interrupt at " + emu::hex(at));
    }

    uint32_t text(const std::string& s) {
        uint32_t at = memory.allocate(s.size() + 1);
        memory.write(host::Addr{at}, s.c_str(), s.size() + 1);
        return at;
    }
    std::string read_text(uint32_t at) { return memory.read_string(at, 256, "test"); }

    // The module calls the stub at `stub` with `args`; returns the bytes the stub popped.
    int64_t call_stub(uint32_t stub, const std::vector<uint32_t>& args, uint32_t esp = emu::kStackStart) {
        cpu.set_reg(Reg::esp, esp);
        for (auto a = args.rbegin(); a != args.rend(); ++a) cpu.push(*a);
        cpu.push(kModuleReturn);
        uint32_t before = cpu.reg(Reg::esp);
        fault.clear();
        std::string error = cpu.run(stub, 0);
        fault.rethrow_pending();
        if (!error.empty() || !fault.message().empty()) throw host::HostError(error + fault.message());
        return int64_t{cpu.reg(Reg::esp)} - before - 4;
    }

    emu_test::FakeCpu cpu;
    emu::CallFault fault;
    emu::GuestMemory memory{cpu, fault};
    emu::StubArea stubs{cpu, memory};
    emu::CallConvention convention{cpu, memory};
    std::vector<host::SoundRequest> sounds;
};

uint32_t import_stub(Harness& h, const char* dll, const char* name) {
    host::pe::Import import;
    import.dll = dll;
    import.name = name;
    return h.stubs.add_import(import);
}

TEST(FakeCpuStubs, ArgumentsComeFromTheSignatureAndStdcallPopsThem) {
    struct Case {
        const char* dll;
        const char* name;
        std::function<std::vector<uint32_t>(Harness&)> args;
        int64_t popped;
        std::function<void(Harness&, const std::vector<uint32_t>&)> check;
    };
    const Case cases[] = {
        {"WINMM.DLL", "PlaySoundA", [](Harness& h) { return std::vector<uint32_t>{h.text("click2.wav"), 0x1234, 0x20009}; },
         12,
         [](Harness& h, const std::vector<uint32_t>&) {
             ASSERT_EQ(h.sounds.size(), 1u);
             EXPECT_EQ(h.sounds[0].sound, "click2.wav");
             EXPECT_EQ(h.sounds[0].module, 0x1234u);
             EXPECT_EQ(h.sounds[0].flags, 0x20009u);
             EXPECT_EQ(h.cpu.reg(Reg::eax), 1u);
         }},
        {"KERNEL32.dll", "DisableThreadLibraryCalls", [](Harness&) { return std::vector<uint32_t>{0x10000000}; }, 4,
         [](Harness& h, const std::vector<uint32_t>&) { EXPECT_EQ(h.cpu.reg(Reg::eax), 1u); }},
        {"USER32.dll", "wsprintfA",
         [](Harness& h) { return std::vector<uint32_t>{h.memory.allocate(64), h.text("%d-%s|"), 42, h.text("ab")}; },
         0,
         [](Harness& h, const std::vector<uint32_t>& a) {
             EXPECT_EQ(h.read_text(a[0]), "42-ab|");
             EXPECT_EQ(h.cpu.reg(Reg::eax), 6u);
         }},
        {"msvcrt.dll", "_vsnprintf",
         [](Harness& h) {
             uint32_t list = h.memory.allocate(8);
             h.memory.write(host::Addr{list}, uint32_t{7});
             h.memory.write(host::Addr{list + 4}, uint32_t{9});
             return std::vector<uint32_t>{h.memory.allocate(16), 16, h.text("%d/%d"), list};
         },
         0,
         [](Harness& h, const std::vector<uint32_t>& a) {
             EXPECT_EQ(h.read_text(a[0]), "7/9");
             EXPECT_EQ(h.cpu.reg(Reg::eax), 3u);
         }},
        {"msvcrt.dll", "strlen", [](Harness& h) { return std::vector<uint32_t>{h.text("hello")}; }, 0,
         [](Harness& h, const std::vector<uint32_t>&) { EXPECT_EQ(h.cpu.reg(Reg::eax), 5u); }},
        // A float result goes through the stub's fld: ECX = 1 falls through jecxz.
        {"msvcrt.dll", "atof", [](Harness& h) { return std::vector<uint32_t>{h.text("2.5")}; }, 0,
         [](Harness& h, const std::vector<uint32_t>&) {
             EXPECT_EQ(h.cpu.st0(), 2.5);
             EXPECT_EQ(h.cpu.reg(Reg::ecx), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        uint32_t stub = import_stub(h, c.dll, c.name);
        std::vector<uint32_t> args = c.args(h);
        EXPECT_EQ(h.call_stub(stub, args), c.popped);
        EXPECT_EQ(h.cpu.eip(), kModuleReturn);
        c.check(h, args);
    }
}

TEST(FakeCpuStubs, PanelEntriesPopTheirWordsAndGetThemDecoded) {
    Harness h;
    Services services;
    uint32_t table = h.stubs.add_panel_table(&services);
    uint32_t trigger = h.memory.read<uint32_t>(table + frame::kTriggerKeyEventOffset);
    uint32_t lookup = h.memory.read<uint32_t>(table + frame::kLookupVarOffset);

    EXPECT_EQ(h.call_stub(trigger, {0x10, 0x20}), 8);
    EXPECT_EQ(h.cpu.reg(Reg::eax), 77u);
    ASSERT_EQ(services.events.size(), 1u);
    EXPECT_EQ(services.events[0], std::make_pair(0x10u, 0x20u));

    EXPECT_EQ(h.call_stub(lookup, {0x12345678}), 4);
    EXPECT_EQ(services.looked_up, std::vector<host::Addr>{0x12345678});
}

// Every argument is read before the stub acts: a call whose last argument lies past the
// stack top fails naming it, and nothing is played.
TEST(FakeCpuStubs, AnArgumentPastTheStackFailsBeforeTheStubActs) {
    Harness h;
    uint32_t stub = import_stub(h, "WINMM.DLL", "PlaySoundA");
    uint32_t name = h.text("click2.wav");
    std::string message;
    try {
        h.call_stub(stub, {name}, emu::kStackTop);  // arguments 1 and 2 lie above the stack
    } catch (const host::HostError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "fake i386: WINMM.DLL!PlaySoundA: argument 1 lies outside the stack");
    EXPECT_TRUE(h.sounds.empty());
}

// What a callee left after a host call, for each way of breaking the convention.
TEST(FakeCpuConvention, TheReturnCheckNamesWhatTheCalleeBroke) {
    struct Case {
        const char* what;
        bool real_result;
        int pop;                                   // bytes the callee's ret pops after the return address
        std::function<void(emu_test::FakeCpu&)> body;  // what else it does
        std::string broken;                        // "" when the call keeps the convention
    };
    auto nothing = [](emu_test::FakeCpu&) {};
    auto x87_top = [](uint32_t top) { return [top](emu_test::FakeCpu& c) { c.set_reg(Reg::fpsw, top << 11); }; };
    const Case cases[] = {
        {"stdcall pops its 8 bytes", false, 8, nothing, ""},
        {"cdecl pops nothing", false, 0, nothing,
         " broke the stdcall convention: it must pop 8 argument bytes, it popped 0"},
        {"pops too much", false, 12, nothing,
         " broke the stdcall convention: it must pop 8 argument bytes, it popped 12"},
        {"clobbers EBX", false, 8, [](emu_test::FakeCpu& c) { c.set_reg(Reg::ebx, 5); },
         " did not preserve EBX (0xb0000001 became 0x00000005)"},
        {"clobbers EBP", false, 8, [](emu_test::FakeCpu& c) { c.set_reg(Reg::ebp, 0); },
         " did not preserve EBP (0xb0000004 became 0x00000000)"},
        {"leaves a value on the x87 stack", false, 8, x87_top(7),
         " left the x87 stack unbalanced (top of stack 7, expected 0)"},
        // The trampoline's fstp pops the one value a float result leaves.
        {"returns a float", true, 8, x87_top(7), ""},
        {"returns no float", true, 8, nothing, " returned no value in ST(0)"},
        {"returns two floats", true, 8, x87_top(6), " left the x87 stack unbalanced (top of stack 6, expected 7)"},
    };
    // What the callee finds: the registers of a Windows call, its return into the driver,
    // then the arguments.
    static constexpr Reg kEntryRegs[] = {Reg::ebx, Reg::esi, Reg::edi, Reg::ebp, Reg::eax, Reg::ecx,
                                         Reg::edx, Reg::eflags, Reg::fpsw, Reg::fptag};
    const std::vector<uint32_t> entry_values = {0xB0000001, 0xB0000002, 0xB0000003, 0xB0000004, 0, 0, 0,
                                                0x202, 0, 0xFFFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.convention.set_thread_defaults();
        // Left over from an earlier call: each is set afresh for this one.
        for (Reg r : {Reg::ebx, Reg::esi, Reg::edi, Reg::ebp, Reg::eax, Reg::ecx, Reg::edx}) h.cpu.set_reg(r, 9);
        h.cpu.set_reg(Reg::eflags, 0x8D7);
        h.cpu.set_reg(Reg::fpsw, 0x3881);
        h.cpu.set_reg(Reg::fptag, 0);
        std::vector<uint32_t> seen, frame;
        h.cpu.at(kModuleFunction, [&](emu_test::FakeCpu& cpu) {
            for (Reg r : kEntryRegs) seen.push_back(cpu.reg(r));
            uint32_t at = cpu.reg(Reg::esp);
            frame = {at, cpu.word_at(at), cpu.word_at(at + 4), cpu.word_at(at + 8)};
            c.body(cpu);
            cpu.set_st0(2.5);
            uint32_t esp = cpu.reg(Reg::esp);
            uint32_t back = cpu.word_at(esp);
            cpu.set_reg(Reg::esp, esp + 4 + c.pop);
            cpu.set_reg(Reg::eax, 0x5A);
            return back;
        });
        h.convention.enter(kModuleFunction, {0x11, 0x22}, c.real_result);
        EXPECT_EQ(h.cpu.run(emu::CallDriver::entry(), 0), "");
        EXPECT_EQ(seen, entry_values);
        ASSERT_EQ(frame.size(), 4u);
        EXPECT_EQ(frame[0], emu::kStackStart - 12);
        EXPECT_GE(frame[1], emu::kCallDriver);
        EXPECT_LT(frame[1], emu::kCallDriverEnd);
        EXPECT_EQ(frame[2], 0x11u);
        EXPECT_EQ(frame[3], 0x22u);
        uint32_t eax = 0;
        EXPECT_EQ(h.convention.check_return(eax), c.broken);
        if (c.broken.empty()) EXPECT_EQ(eax, 0x5Au);
        if (c.broken.empty() && c.real_result) EXPECT_EQ(h.convention.real_result(), 2.5);
    }
}

}  // namespace
