// The in-process host over the real modules: each operation goes into module code once (a
// frame's services and element callbacks in one emulator entry, a click in one), and shows
// exactly what the same host shows when it makes each call on its own.
#include <gtest/gtest.h>

#include <memory>

#include "frame/sim_ids.h"
#include "host/gauge/in_process_gauge_host.h"
#include "host/module/emulated_runtime.h"
#include "tests/emu/counting_cpu.h"

namespace {

// Drives two in-process hosts of the same module side by side, one free to batch its calls and one
// held to single calls, and demands equal results at each step. The first host runs on a counting
// CPU, so the test can also read how often an operation entered it. Both must get the same inputs
// and operations in the same order and have their outboxes emptied together, or the later
// comparisons fall out of phase.
std::string gau(const std::string& module) { return std::string(EMULATOR_GAU_DIR) + "/" + module + ".gau"; }

// A runtime that makes each call with an entry of its own: call_each is the interface's
// loop of single calls.
class OneAtATime final : public host::ModuleRuntime {
public:
    explicit OneAtATime(std::unique_ptr<host::ModuleRuntime> rt) : rt_(std::move(rt)) {}
    using ModuleRuntime::read;
    using ModuleRuntime::store;
    using ModuleRuntime::write;
    std::string describe() const override { return rt_->describe(); }
    unsigned pointer_size() const override { return rt_->pointer_size(); }
    host::Addr export_address(const std::string& name) const override { return rt_->export_address(name); }
    void read(host::Addr a, void* out, std::size_t size) const override { rt_->read(a, out, size); }
    void write(host::Addr a, const void* in, std::size_t size) override { rt_->write(a, in, size); }
    void store(host::Addr a, const void* in, std::size_t size) override { rt_->store(a, in, size); }
    host::Addr allocate(std::size_t size) override { return rt_->allocate(size); }
    host::Addr make_panel_table(host::PanelServices* services) override { return rt_->make_panel_table(services); }
    void on_sound(std::function<void(const host::SoundRequest&)> sink) override { rt_->on_sound(std::move(sink)); }
    uint32_t call_entry(host::Addr fn, uint32_t reason) override { return rt_->call_entry(fn, reason); }
    void call_hook(host::Addr fn) override { rt_->call_hook(fn); }
    // With no override of call_each, a batch falls to the inherited loop and arrives here call by
    // call. Forwarding the batch too would send both hosts down the same path, and the comparison
    // would prove nothing.
    void call_service(host::Addr fn, host::Addr gauge, uint32_t code, uint32_t extra) override {
        rt_->call_service(fn, gauge, code, extra);
    }
    double call_element(host::Addr fn, host::Addr element) override { return rt_->call_element(fn, element); }
    int32_t call_mouse(host::Addr fn, host::Addr position, uint32_t flags) override {
        return rt_->call_mouse(fn, position, flags);
    }
    std::optional<host::Bitmap> bitmap(uint32_t id) const override { return rt_->bitmap(id); }
    std::vector<uint32_t> bitmap_ids() const override { return rt_->bitmap_ids(); }
    std::optional<uint64_t> instruction_count() const override { return rt_->instruction_count(); }

private:
    std::unique_ptr<host::ModuleRuntime> rt_;
};

class InProcessGauge : public ::testing::TestWithParam<std::string> {};

TEST_P(InProcessGauge, EachOperationIsOneEntryAndShowsWhatSingleCallsShow) {
    auto owned = std::make_unique<emu_test::CountingCpu>("emulated " + GetParam() + ".gau");
    // Taken before the pointer moves into the loader, because owned is null afterwards and the
    // counter must still be readable.
    emu_test::CountingCpu& cpu = *owned;
    host::InProcessGaugeHost gauge(host::load_emulated_module(gau(GetParam()), {}, std::move(owned)));
    host::InProcessGaugeHost single(std::make_unique<OneAtATime>(host::load_emulated_module(gau(GetParam()))));

    auto entries = [&cpu](auto&& operation) {
        int before = cpu.runs();
        operation();
        return cpu.runs() - before;
    };
    auto same_outbox = [&] {
        EXPECT_EQ(gauge.take_lookups(), single.take_lookups());
        EXPECT_EQ(gauge.take_key_events(), single.take_key_events());
        std::vector<host::SoundRequest> a = gauge.take_sounds(), b = single.take_sounds();
        // A mismatch ends only this lambda, not the test, but it keeps the loop from indexing past
        // the shorter list.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].sound, b[i].sound);
    };

    EXPECT_EQ(entries([&] { gauge.install(); }), 1);
    single.install();
    same_outbox();
    int clicked = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (host::InProcessGaugeHost* g : {&gauge, &single}) {
            // Round 0 runs with supply at 0 and the later ones at 1, so both states are compared.
            // The heading passes 360 at round 10, with 375.
            g->set_var(sim::var::supply, round > 0 ? 1 : 0);
            g->set_var(sim::var::tick_count, 100 + 6 * round);
            g->set_var(sim::var::heading, round * 37.5);
            g->set_bcd(sim::var::com1_standby, 0x1800 + static_cast<uint32_t>(round));
        }
        std::vector<host::ElementView> views;
        EXPECT_EQ(entries([&] { views = gauge.frame(); }), 1);
        EXPECT_EQ(views, single.frame());
        same_outbox();
        EXPECT_EQ(entries([&] { views = gauge.redraw(); }), 1);
        EXPECT_EQ(views, single.redraw());
        EXPECT_EQ(entries([&] { views = gauge.draw(); }), 1);
        EXPECT_EQ(views, single.draw());
        same_outbox();
        // One area a round, each with a handler, in turn.
        const std::vector<host::MouseArea>& areas = gauge.mouse_list();
        // Round r starts the search at entry r and wraps, taking the first child with a handler.
        // TESMORA has 13 entries with the clickable ones at 1 to 11, so rounds 0 and 1 both pick
        // entry 1, round 11 picks entry 11, and none is missed.
        for (std::size_t k = 0; k < areas.size(); ++k) {
            const host::MouseArea& area = areas[(static_cast<std::size_t>(round) + k) % areas.size()];
            if (area.kind != frame::kMouseChild || area.handler == 0) continue;
            // The centre by integer division: a 26 by 17 area at 13, 74 is clicked at 26, 82.
            int32_t x = area.x + area.width / 2, y = area.y + area.height / 2;
            int index = -1;
            int used = entries([&] { index = gauge.click(x, y); });
            ASSERT_GE(index, 0);
            // The expected count follows the area the click reports, not the one aimed at. The
            // index must be known to be non-negative first, since the cast would turn -1 into a
            // huge subscript.
            EXPECT_EQ(used, areas[static_cast<std::size_t>(index)].handler != 0 ? 1 : 0);
            EXPECT_EQ(index, single.click(x, y));
            same_outbox();
            ++clicked;
            break;
        }
    }
    // Without this, a list with no usable area would skip the click checks and still pass.
    EXPECT_GT(clicked, 0);
    // Compared last, so the totals cover the whole session: batching may save entries but must not
    // change how many instructions are run.
    EXPECT_EQ(gauge.instruction_count(), single.instruction_count());
}

INSTANTIATE_TEST_SUITE_P(Modules, InProcessGauge, ::testing::Values("Brevanolis", "TESMORA"),
                         [](const auto& info) { return info.param; });

}  // namespace
