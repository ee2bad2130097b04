// The one panel engine on both backends: the steps it applies and tells its observers of,
// the simulator model behind the gauges, and what `run --model` and a render of several
// modules make of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "frame/sim_ids.h"
#include "host/app/commands.h"
#include "host/engine/panel_engine.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "tests/support/backends.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;
using host::engine::PanelEngine;
using host::engine::Step;
using testing_support::Backend;
using Kind = Step::Kind;

constexpr int kComWholeUpX = 20, kComWholeUpY = 20;  // COM1 standby knob, MHz up (key event 65637)

// The steps the engine says it applied, as describe() names them.
struct StepLog : host::engine::StepObserver {
    std::vector<Step> steps;
    void stepped(const Step& s) override { steps.push_back(s); }
};

host::panel::LoadedGauge loaded(Backend backend, const std::string& module) {
    host::panel::LoadedGauge g;
    g.file = testing_support::module_path(backend, module);
    g.host = testing_support::load_gauge(backend, module);
    return g;
}

std::vector<host::panel::LoadedGauge> one(Backend backend, const std::string& module) {
    std::vector<host::panel::LoadedGauge> gauges;
    gauges.push_back(loaded(backend, module));
    return gauges;
}

class EngineSteps : public ::testing::TestWithParam<Backend> {};

TEST_P(EngineSteps, TheModelPublishesEachValueOnceThenOnlyWhatAKeyEventChanged) {
    PanelEngine engine(one(GetParam(), "Brevanolis"), {.model = true});
    StepLog log;
    engine.observe(&log);
    engine.install();
    engine.apply({.kind = Kind::frame});
    // The frame step, then every value the model holds, each as the step a script would say.
    ASSERT_EQ(log.steps.size(), 1 + engine.model()->values().size());
    for (std::size_t i = 1; i < log.steps.size(); ++i)
        EXPECT_TRUE(log.steps[i].kind == Kind::set || log.steps[i].kind == Kind::bcd) << describe(log.steps[i]);
    log.steps.clear();
    engine.apply({.kind = Kind::frame});
    EXPECT_EQ(log.steps.size(), 1u) << "nothing changed, nothing published";

    log.steps.clear();
    EXPECT_EQ(engine.apply({.kind = Kind::click, .x = kComWholeUpX, .y = kComWholeUpY}).area, 10);
    engine.apply({.kind = Kind::frame});
    ASSERT_EQ(log.steps.size(), 3u);
    EXPECT_EQ(log.steps[2].kind, Kind::bcd);
    EXPECT_EQ(log.steps[2].token, sim::var::com1_standby);
    EXPECT_EQ(log.steps[2].word, host::model::frequency_bcd(119000));
    EXPECT_EQ(engine.model()->standby_khz(host::model::Radio::com1), 119000);
}

TEST_P(EngineSteps, AScriptsTickStaysWithTheModelBehindTheGauge) {
    PanelEngine engine(one(GetParam(), "TESMORA"), {.model = true});
    engine.install();
    engine.apply({.kind = Kind::tick, .value = 100});
    engine.apply({.kind = Kind::frame});
    EXPECT_EQ(engine.gauge(0).host->var(sim::var::tick_count), 100) << "the model published its own tick over it";
    engine.apply({.kind = Kind::advance, .value = 25});
    EXPECT_EQ(engine.gauge(0).host->var(sim::var::tick_count), 125);
    EXPECT_EQ(engine.frames(), 2);
}

TEST_P(EngineSteps, WithoutTheModelOnlyTheCallersStepsAreApplied) {
    PanelEngine engine(one(GetParam(), "Brevanolis"));
    StepLog log;
    engine.observe(&log);
    engine.install();
    EXPECT_EQ(engine.model(), nullptr);
    engine.apply({.kind = Kind::frame});
    engine.apply({.kind = Kind::click, .x = kComWholeUpX, .y = kComWholeUpY});
    engine.apply({.kind = Kind::frame});
    EXPECT_EQ(log.steps.size(), 3u);
    EXPECT_EQ(engine.gauge(0).host->var(sim::var::com1_standby), 0) << "no model tuned the radio";
}

TEST_P(EngineSteps, APressHoldsUntilReleaseAndALoneGaugeTakesNoName) {
    PanelEngine engine(one(GetParam(), "Brevanolis"));
    engine.install();
    engine.apply({.kind = Kind::frame});
    EXPECT_TRUE(engine.apply({.kind = Kind::press, .x = kComWholeUpX, .y = kComWholeUpY}).repeats);
    ASSERT_TRUE(engine.held(0));
    EXPECT_EQ(engine.held(0)->area, 10);
    engine.apply({.kind = Kind::frame, .count = 3});
    EXPECT_EQ(engine.held(0)->frames, 3u);
    engine.apply({.kind = Kind::release});
    EXPECT_FALSE(engine.held(0));
    EXPECT_THROW(engine.apply({.kind = Kind::click, .x = 1, .y = 1, .gauge = "gauge00"}), host::InputError);
}

// Among several modules a click reaches a gauge only within its own pixels: its last column and
// row are its own, one more (its width or height) is outside it, placed or not.
TEST_P(EngineSteps, APointAtAGaugesWidthOrHeightIsOutsideIt) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "art");
    write_file(dir.path() / "art" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {40, 80, 120}), 8)));
    write_file(dir.path() / "art" / "1600.bmp", make_bmp_file(make_dib(solid(418, 180, {120, 40, 80}), 8)));
    std::vector<host::panel::LoadedGauge> gauges;
    for (const char* module : {"Brevanolis", "TESMORA"})
        gauges.push_back(host::panel::load_gauge_file(testing_support::module_path(GetParam(), module), dir / "art"));
    gauges[1].placement = host::panel::Placement{{500, 40, 209, 90}, 418, 180};
    PanelEngine engine(std::move(gauges));
    engine.install();
    engine.apply({.kind = Kind::frame});
    struct Row {
        const char* gauge;
        int x, y;
        bool reached;
    };
    const Row rows[] = {
        {"gauge00", 417, 365, true}, {"gauge00", 418, 0, false}, {"gauge00", 0, 366, false},
        {"gauge00", -1, 0, false},   {"gauge00", 0, -1, false},  {"gauge01", 500, 40, true},
        {"gauge01", 708, 129, true}, {"gauge01", 709, 40, false}, {"gauge01", 500, 130, false},
        {"gauge01", 499, 40, false}, {"gauge01", 500, 39, false},
    };
    for (const Row& r : rows) {
        host::engine::PointerResult result = engine.apply({.kind = Kind::click, .x = r.x, .y = r.y, .gauge = r.gauge});
        EXPECT_EQ(result.at.has_value(), r.reached) << r.gauge << ":" << r.x << "," << r.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineSteps, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

// A new build of a gauge switched on comes back on: given the session again, it shows what the
// old one showed at the same tick. Without the journal the same build comes back off, so the
// cases show what the replay does. TESMORA's screen opens only 36 ticks after ON.
class EngineReplace : public ::testing::TestWithParam<Backend> {
protected:
    EngineReplace() {
        fs::create_directories(dir.path() / "art");
        write_file(dir.path() / "art" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {40, 80, 120}), 8)));
        write_file(dir.path() / "art" / "1600.bmp", make_bmp_file(make_dib(solid(418, 180, {120, 40, 80}), 8)));
    }
    // A native build's trial draws every element: it needs stand-in faces.
    host::panel::LoadedGauge faced(const std::string& module) {
        return host::panel::load_gauge_file(testing_support::module_path(GetParam(), module), dir / "art");
    }
    std::vector<host::panel::LoadedGauge> one_faced(const std::string& module) {
        std::vector<host::panel::LoadedGauge> gauges;
        gauges.push_back(faced(module));
        return gauges;
    }
    ScratchDir dir;
};

TEST_P(EngineReplace, ANewBuildGivenTheSessionStandsAsTheOldOne) {
    struct Case {
        const char* module;
        int on_x, on_y;  // its ON button
        int ticks;       // ticks run after ON
    };
    for (Case c : {Case{"Brevanolis", 370, 340, 3}, Case{"TESMORA", 380, 155, 40}}) {
        SCOPED_TRACE(c.module);
        std::vector<std::vector<host::ElementView>> after;
        for (bool journal : {true, false}) {
            PanelEngine engine(one_faced(c.module), {.model = true, .journal = journal});
            engine.install();
            engine.apply({.kind = Kind::frame});
            std::vector<host::ElementView> off = engine.views(0);
            engine.apply({.kind = Kind::click, .x = c.on_x, .y = c.on_y});
            for (int t = 0; t < c.ticks; ++t) engine.apply({.kind = Kind::advance, .value = 1});
            const std::vector<host::ElementView> before = engine.views(0);
            const double tick = engine.gauge(0).host->var(sim::var::tick_count);
            ASSERT_NE(before, off) << "ON changed nothing to show";
            host::engine::GaugeJournal::Replayed given;
            engine.replace(0, faced(c.module), &given);
            EXPECT_EQ(engine.gauge(0).host->var(sim::var::tick_count), tick) << "the tick moved in the trial";
            if (journal) {
                EXPECT_EQ(engine.views(0), before) << "the new build does not stand as the old one did";
                EXPECT_EQ(given.pointers, 1u);
                EXPECT_EQ(given.draws, 1u + static_cast<uint64_t>(c.ticks));
                EXPECT_EQ(given.skipped_draws + given.skipped_pointers, 0u);
                // Frames after the reload go on as the old gauge's would have.
                engine.apply({.kind = Kind::advance, .value = 1});
                EXPECT_NE(engine.views(0), off);
            } else {
                EXPECT_NE(engine.views(0), before) << "without the journal the new build still shows ON";
            }
        }
    }
}

// What the old gauge's clicks sent reached the model once: given again, they do not change it
// twice (the COM knob's key event would tune the radio a second megahertz).
TEST_P(EngineReplace, TheReplayTellsTheModelNothing) {
    PanelEngine engine(one_faced("Brevanolis"), {.model = true, .journal = true});
    engine.install();
    engine.apply({.kind = Kind::frame});
    engine.apply({.kind = Kind::click, .x = kComWholeUpX, .y = kComWholeUpY});
    engine.apply({.kind = Kind::frame});
    const int standby = engine.model()->standby_khz(host::model::Radio::com1);
    ASSERT_EQ(standby, 119000) << "the knob did not tune the radio";
    engine.replace(0, faced("Brevanolis"));
    engine.apply({.kind = Kind::frame});
    EXPECT_EQ(engine.model()->standby_khz(host::model::Radio::com1), standby) << "the replay's click reached the model";
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineReplace, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

// A frame of several gauges in workers goes out to all of them before any answer is taken:
// when gauge `i`'s result is told, each later gauge's request has crossed its socket and its
// answer has not (one message more than before the frame, not two).
TEST(EngineFanOut, AFrameReachesEveryWorkerBeforeAnyAnswerIsTaken) {
    std::vector<host::panel::LoadedGauge> gauges;
    for (const char* module : {"Brevanolis", "TESMORA", "Brevanolis"}) {
        host::panel::LoadedGauge g;
        g.file = testing_support::module_path(Backend::worker, module);
        g.host = testing_support::load_hosted_gauge(Backend::worker, module);
        gauges.push_back(std::move(g));
    }
    PanelEngine engine(std::move(gauges));
    engine.install();
    engine.apply({.kind = Kind::set, .token = sim::var::supply, .value = 1});
    auto messages = [&](std::size_t i) {
        return dynamic_cast<host::worker::WorkerGaugeHost&>(*engine.gauge(i).host).messages();
    };
    struct Seen : host::engine::StepObserver {
        std::function<void(std::size_t)> on_drawn;
        void drawn(std::size_t i) override { on_drawn(i); }
    } seen;
    engine.observe(&seen);
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<uint64_t> before;
        for (std::size_t i = 0; i < engine.size(); ++i) before.push_back(messages(i));
        std::vector<std::size_t> order;
        seen.on_drawn = [&](std::size_t i) {
            order.push_back(i);
            for (std::size_t j = 0; j < engine.size(); ++j)
                EXPECT_EQ(messages(j) - before[j], j <= i ? 2u : 1u)
                    << "gauge " << j << " when gauge " << i << " was drawn, frame " << frame;
        };
        engine.apply({.kind = Kind::frame});
        EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2})) << "results are taken in the gauges' order";
        for (std::size_t i = 0; i < engine.size(); ++i)
            EXPECT_EQ(engine.views(i).size(), engine.gauge(i).host->elements().size()) << i;
    }
}

class DrawPass : public ::testing::TestWithParam<Backend> {};

// The split pass gives what the whole operation gives, on every backend, a frame and a redraw.
TEST_P(DrawPass, BegunAndFinishedItIsTheWholeOperation) {
    auto split = testing_support::load_hosted_gauge(GetParam(), "TESMORA");
    auto whole = testing_support::load_hosted_gauge(GetParam(), "TESMORA");
    for (auto* g : {split.get(), whole.get()}) {
        g->install();
        g->set_var(sim::var::supply, 1);
    }
    for (int i = 0; i < 12; ++i) {
        for (auto* g : {split.get(), whole.get()}) g->set_var(sim::var::tick_count, 100 + 4 * i);
        const bool frame = i % 3 != 2;
        split->begin_draw(frame ? host::GaugeHost::Pass::frame : host::GaugeHost::Pass::redraw);
        std::vector<host::ElementView> views = split->finish_draw();
        EXPECT_EQ(views, frame ? whole->frame() : whole->redraw()) << "pass " << i;
        EXPECT_EQ(split->take_key_events(), whole->take_key_events()) << "pass " << i;
        EXPECT_EQ(split->take_lookups(), whole->take_lookups()) << "pass " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DrawPass, ::testing::Values(Backend::native, Backend::emulated, Backend::worker),
                         testing_support::BackendName{});

// `run` with the module files of a backend; a native build gets stand-in faces.
struct Ran {
    int exit_code;
    std::string out, err;
};

Ran run(const ScratchDir& dir, Backend backend, const std::vector<std::string>& modules, const std::string& script,
        std::vector<std::string> extra = {}) {
    std::ofstream(dir / "s.txt") << script;
    std::vector<std::string> args = {"run"};
    for (const std::string& m : modules) args.push_back(testing_support::module_path(backend, m));
    args.push_back(dir / "s.txt");
    if (backend == Backend::native) {
        fs::create_directories(dir.path() / "art");
        write_file(dir.path() / "art" / "3000.bmp", make_bmp_file(make_dib(solid(418, 366, {40, 80, 120}), 8)));
        write_file(dir.path() / "art" / "1600.bmp", make_bmp_file(make_dib(solid(418, 180, {120, 40, 80}), 8)));
        args.insert(args.end(), {"--bitmaps", dir / "art"});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    int code = gaugehost::gaugehost_main(args, out, err);
    return {code, out.str(), err.str()};
}

// The text of element #2 (COM1 standby) after each frame.
std::vector<std::string> com1_standby_texts(const std::string& output) {
    std::vector<std::string> texts;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  #2  string", 0) == 0) texts.push_back(line.substr(line.find('"')));
    return texts;
}

class RunModel : public ::testing::TestWithParam<Backend> {};

TEST_P(RunModel, AKnobInAScriptTunesTheRadioOnlyWithTheModel) {
    ScratchDir dir;
    const std::string script = "frame\nclick 20 20\nframe\nclick 20 20\nframe\n";
    Ran with = run(dir, GetParam(), {"Brevanolis"}, script, {"--model"});
    ASSERT_EQ(with.exit_code, 0) << with.err;
    EXPECT_EQ(com1_standby_texts(with.out),
              (std::vector<std::string>{"\"118.00\" -> 13", "\"119.00\" -> 13", "\"120.00\" -> 13"}))
        << with.out;
    Ran without = run(dir, GetParam(), {"Brevanolis"}, script);
    ASSERT_EQ(without.exit_code, 0) << without.err;
    std::vector<std::string> texts = com1_standby_texts(without.out);
    ASSERT_EQ(texts.size(), 3u) << without.out;
    EXPECT_EQ(texts[0], texts[2]) << "without the model a knob only logs its key event";
    EXPECT_NE(without.out.find("click 20,20: area 10\nkey event 65637"), std::string::npos) << without.out;
}

// A script's hold that lasts repeats as the page's held knob does: the same frames, texts and
// key events as a press held that long and let go. The COM1 knob steps 1 MHz at the press and
// at frames 7, 10, 13 and 16 after it (hold_repeat.h), so 18 frames leave 123.00; a hold of
// one call steps once.
TEST_P(RunModel, AHoldForFramesRepeatsAsAHeldPressDoes) {
    ScratchDir dir;
    struct Case {
        const char* script;
        const char* last;  // COM1 standby after it
    };
    Ran press = run(dir, GetParam(), {"Brevanolis"}, "frame\npress 20 20\nframe 18\nrelease\nframe\n", {"--model"});
    ASSERT_EQ(press.exit_code, 0) << press.err;
    for (Case c : {Case{"frame\nhold 20 20 for 18\nframe\n", "\"123.00\" -> 13"},
                   Case{"frame\nhold 20 20\nframe 18\nframe\n", "\"119.00\" -> 13"}}) {
        SCOPED_TRACE(c.script);
        Ran hold = run(dir, GetParam(), {"Brevanolis"}, c.script, {"--model"});
        ASSERT_EQ(hold.exit_code, 0) << hold.err;
        std::vector<std::string> texts = com1_standby_texts(hold.out);
        ASSERT_EQ(texts.size(), 20u) << hold.out;
        EXPECT_EQ(texts.back(), c.last) << hold.out;
        if (std::string(c.last).find("123") != std::string::npos)
            EXPECT_EQ(texts, com1_standby_texts(press.out)) << "not what a press held as long gives";
    }
    EXPECT_NE(run(dir, GetParam(), {"Brevanolis"}, "hold 20 20 for 18\n", {"--model"}).out.find("hold 20,20: area 10"),
              std::string::npos);
}

// Several modules rendered without a panel.cfg stand side by side, each picture as it draws alone.
TEST_P(RunModel, SeveralModulesRenderSideBySide) {
    ScratchDir dir;
    const std::string both = dir / "both.png", radio = dir / "radio.png", unit = dir / "unit.png";
    ASSERT_EQ(run(dir, GetParam(), {"Brevanolis", "TESMORA"}, "set 773 1\nframe\nrender " + both + "\n").exit_code, 0);
    ASSERT_EQ(run(dir, GetParam(), {"Brevanolis"}, "set 773 1\nframe\nrender " + radio + "\n").exit_code, 0);
    ASSERT_EQ(run(dir, GetParam(), {"TESMORA"}, "set 773 1\nframe\nrender " + unit + "\n").exit_code, 0);
    Image composed = read_png(both), alone_radio = read_png(radio), alone_unit = read_png(unit);
    ASSERT_EQ(composed.width, 418 + 418);
    ASSERT_EQ(composed.height, 366);
    int differing_radio = 0, differing_unit = 0, lit_below_unit = 0;
    for (int y = 0; y < 366; ++y)
        for (int x = 0; x < 418; ++x) {
            differing_radio += !(composed.at(x, y) == alone_radio.at(x, y));
            if (y < 180)
                differing_unit += !(composed.at(418 + x, y) == alone_unit.at(x, y));
            else
                lit_below_unit += !(composed.at(418 + x, y) == Rgb{});
        }
    EXPECT_EQ(differing_radio, 0) << "the radio stack stands at the left as it draws alone";
    EXPECT_EQ(differing_unit, 0) << "the ADF unit stands to its right as it draws alone";
    EXPECT_EQ(lit_below_unit, 0) << "below the shorter gauge the picture is black";
}

INSTANTIATE_TEST_SUITE_P(Backends, RunModel, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace tool_tests
