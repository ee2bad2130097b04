// Several calls in one emulator entry (host/emu/call_driver.h): on the real CPU, each call
// in order with its own arguments and result, the host's work between them, each with its
// own instruction limit, and a failing call named as it would be alone; with no allocation.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/emu/address_hex.h"
#include "tests/emu/counting_cpu.h"
#include "tests/support/emulator_fixture.h"

namespace {

// Every operator new of this executable, for the allocation check.
std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using host::ModuleCall;
using Kind = host::ModuleCall::Kind;

// A runtime of the `calls` fixture on the real CPU, its entries counted.
struct Counted {
    explicit Counted(const host::EmulatorOptions& options = {}) {
        auto owned = std::make_unique<emu_test::CountingCpu>("emulated calls.dll");
        cpu = owned.get();
        rt = host::load_emulated_module(emu_test::fixture_path("calls"), options, std::move(owned));
    }
    host::Addr fn(const char* name) const { return rt->export_address(name); }
    uint32_t count() const { return emu_test::u32_at(*rt, "call_count"); }
    std::vector<uint32_t> row(unsigned i) const {
        std::vector<uint32_t> r;
        for (unsigned k = 0; k < 4; ++k) r.push_back(emu_test::u32_at(*rt, "call_log", 4 * i + k));
        return r;
    }
    emu_test::CountingCpu* cpu = nullptr;
    std::unique_ptr<host::ModuleRuntime> rt;
};

// What the host saw around each call: the calls the module had recorded by then.
struct Recorder final : host::CallObserver {
    explicit Recorder(const Counted& c) : counted(c) {}
    void before(std::size_t call) override { seen.push_back({'b', call, counted.count(), {}}); }
    void after(std::size_t call, const host::CallResult& result) override {
        seen.push_back({'a', call, counted.count(), result});
    }
    struct Seen {
        char when;
        std::size_t call;
        uint32_t recorded;
        host::CallResult result;
    };
    const Counted& counted;
    std::vector<Seen> seen;
};

TEST(CallDriver, RunsEveryCallInOrderWithItsArgumentsInOneEntry) {
    Counted c;
    host::Addr point = emu_test::put_point(*c.rt, 3, 4);
    const std::vector<ModuleCall> calls = {
        {.kind = Kind::service, .fn = c.fn("service_rec"), .target = 0x5000, .code = 6, .extra = 0xCAFE},
        {.kind = Kind::element, .fn = c.fn("element_rec"), .target = 0x1230},
        {.kind = Kind::mouse, .fn = c.fn("mouse_rec"), .target = point, .code = 0x20000000},
        {.kind = Kind::element, .fn = c.fn("element_rec"), .target = 0x4560},
        {.kind = Kind::hook, .fn = c.fn("hook_rec")},
    };
    Recorder recorder(c);
    int runs = c.cpu->runs();
    c.rt->call_each(calls, recorder);
    EXPECT_EQ(c.cpu->runs(), runs + 1);

    ASSERT_EQ(c.count(), 5u);
    EXPECT_EQ(c.row(0), (std::vector<uint32_t>{1, 0x5000, 6, 0xCAFE}));
    EXPECT_EQ(c.row(1), (std::vector<uint32_t>{2, 0x1230, 0, 0}));
    EXPECT_EQ(c.row(2), (std::vector<uint32_t>{3, static_cast<uint32_t>(point), 0x20000000, 0}));
    EXPECT_EQ(c.row(3), (std::vector<uint32_t>{2, 0x4560, 0, 0}));
    EXPECT_EQ(c.row(4), (std::vector<uint32_t>{4, 0, 0, 0}));

    // The host's work ran between the calls: before call i the module had made i of them.
    ASSERT_EQ(recorder.seen.size(), 10u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.seen[2 * i].when, 'b');
        EXPECT_EQ(recorder.seen[2 * i].call, i);
        EXPECT_EQ(recorder.seen[2 * i].recorded, i);
        EXPECT_EQ(recorder.seen[2 * i + 1].when, 'a');
        EXPECT_EQ(recorder.seen[2 * i + 1].call, i);
        EXPECT_EQ(recorder.seen[2 * i + 1].recorded, i + 1);
    }
    // Each result is its own call's (the fixture's formulas, with the calls before it).
    EXPECT_EQ(recorder.seen[3].result.real, 0x1230 / 16 + 2 / 4.0);
    EXPECT_EQ(recorder.seen[5].result.eax, 3 * 100 + 0x20000000u);
    EXPECT_EQ(recorder.seen[7].result.real, 0x4560 / 16 + 4 / 4.0);

    // The same calls one at a time give the same results, an entry each.
    Counted one;
    runs = one.cpu->runs();
    one.rt->call_service(one.fn("service_rec"), 0x5000, 6, 0xCAFE);
    EXPECT_EQ(one.rt->call_element(one.fn("element_rec"), 0x1230), recorder.seen[3].result.real);
    EXPECT_EQ(one.cpu->runs(), runs + 2);
}

// Each call has the whole instruction limit: calls that each stay under it pass in one run
// that runs more than it in all.
TEST(CallDriver, EachCallHasItsOwnInstructionLimit) {
    Counted probe;
    uint64_t before = probe.rt->instruction_count().value();
    probe.rt->call_element(probe.fn("element_rec"), 0x1230);
    uint64_t one_call = probe.rt->instruction_count().value() - before;
    ASSERT_GT(one_call, 0u);

    Counted c({.max_instructions_per_call = one_call});
    const ModuleCall call{.kind = Kind::element, .fn = c.fn("element_rec"), .target = 0x1230};
    const std::vector<ModuleCall> calls(4, call);
    Recorder recorder(c);
    before = c.rt->instruction_count().value();
    c.rt->call_each(calls, recorder);
    EXPECT_EQ(c.count(), 4u);
    EXPECT_EQ(c.rt->instruction_count().value() - before, 4 * one_call);

    // The limit binds: one instruction less and the same call fails.
    Counted tight({.max_instructions_per_call = one_call - 1});
    const std::vector<ModuleCall> first(1, call);
    EXPECT_NE(emu_test::host_error([&] { tight.rt->call_each(first, recorder); }).find("ran more than"),
              std::string::npos);
}

// A call that fails between two good ones ends the run with the message it gives alone:
// its own name, address and instruction address. The calls after it never run, the host's
// work after it neither, and the runtime goes on.
TEST(CallDriver, AFailingMiddleCallNamesItselfAsItWouldAlone) {
    struct Case {
        const char* callee;
        const char* needle;  // in the message
    };
    const Case cases[] = {
        {"element_writes_null", "write of 4 bytes at 0x00000000"},
        {"element_cdecl", "broke the stdcall convention: it must pop 4 argument bytes, it popped 0"},
        {"element_leaves_two", "left the x87 stack unbalanced"},
        {"element_clobbers_esi", "did not preserve ESI (0xb0000002 became 0x00000077)"},
        {"element_forever", "ran more than 5000 instructions in one call (endless loop?)"},
    };
    const host::EmulatorOptions options{.max_instructions_per_call = 5000};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.callee);
        Counted alone(options);
        std::string expected = emu_test::host_error([&] { alone.rt->call_element(alone.fn(k.callee), 0x1230); });
        EXPECT_NE(expected.find(k.needle), std::string::npos) << expected;
        EXPECT_EQ(expected.rfind("emulated calls.dll: element callback at " + emu_test::hex32(alone.fn(k.callee)), 0),
                  0u)
            << expected;

        Counted c(options);
        const std::vector<ModuleCall> calls = {
            {.kind = Kind::element, .fn = c.fn("element_rec"), .target = 0x1110},
            {.kind = Kind::element, .fn = c.fn(k.callee), .target = 0x1230},
            {.kind = Kind::element, .fn = c.fn("element_rec"), .target = 0x2220},
        };
        Recorder recorder(c);
        int runs = c.cpu->runs();
        EXPECT_EQ(emu_test::host_error([&] { c.rt->call_each(calls, recorder); }), expected);
        EXPECT_EQ(c.cpu->runs(), runs + 1);
        EXPECT_EQ(c.count(), 1u);
        ASSERT_EQ(recorder.seen.size(), 3u);  // before 0, after 0, before 1
        EXPECT_EQ(recorder.seen[2].when, 'b');
        EXPECT_EQ(recorder.seen[2].call, 1u);

        // The next run starts afresh.
        const std::vector<ModuleCall> good = {calls[0], calls[2]};
        c.rt->call_each(good, recorder);
        EXPECT_EQ(c.count(), 3u);
    }
}

// A null callee or host work that fails stops the run there with its own error.
TEST(CallDriver, AFailureOfTheHostsOwnStopsTheRunThere) {
    struct Throws final : host::CallObserver {
        void before(std::size_t) override {}
        void after(std::size_t call, const host::CallResult&) override {
            if (call == 0) throw host::HostError("the host's check failed");
        }
    };
    Counted c;
    const std::vector<ModuleCall> calls = {
        {.kind = Kind::hook, .fn = c.fn("hook_rec")},
        {.kind = Kind::hook, .fn = c.fn("hook_rec")},
    };
    Throws throws;
    EXPECT_EQ(emu_test::host_error([&] { c.rt->call_each(calls, throws); }), "the host's check failed");
    EXPECT_EQ(c.count(), 1u);

    const std::vector<ModuleCall> with_null = {calls[0], {.kind = Kind::mouse, .fn = 0, .target = 0x1000}, calls[1]};
    Recorder recorder(c);
    EXPECT_EQ(emu_test::host_error([&] { c.rt->call_each(with_null, recorder); }),
              "emulated calls.dll: mouse handler is a null pointer");
    EXPECT_EQ(c.count(), 2u);
}

// Once the stubs and translations are warm, a run of calls allocates nothing of the host's.
TEST(CallDriver, ARunOfCallsAllocatesNothing) {
    Counted c;
    host::Addr point = emu_test::put_point(*c.rt, 3, 4);
    const std::vector<ModuleCall> calls = {
        {.kind = Kind::service, .fn = c.fn("service_rec"), .target = 0x5000, .code = 6},
        {.kind = Kind::element, .fn = c.fn("element_rec"), .target = 0x1230},
        {.kind = Kind::mouse, .fn = c.fn("mouse_rec"), .target = point, .code = 1},
        {.kind = Kind::hook, .fn = c.fn("hook_rec")},
    };
    struct Nothing final : host::CallObserver {
        void before(std::size_t) override {}
        void after(std::size_t, const host::CallResult&) override {}
    } nothing;
    c.rt->call_each(calls, nothing);
    long before = allocations.load();
    c.rt->call_each(calls, nothing);
    c.rt->call_mouse(c.fn("mouse_rec"), point, 1);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(c.count(), 9u);
}

}  // namespace
