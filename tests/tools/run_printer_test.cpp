// What `run` prints of each frame's views, kept from the frame before where a view printed
// alike: every element line as a fresh print of the same views would say it, on both backends,
// while values change, come back, and a gauge is drawn between frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "host/engine/panel_engine.h"
#include "host/engine/run_log.h"
#include "host/engine/script.h"
#include "host/tools/run_printer.h"
#include "tests/support/backends.h"

namespace tool_tests {
namespace {

using host::engine::PanelEngine;
using testing_support::Backend;

// Both units on, knobs turned and buttons pressed between frames, the clock moved, the supply
// cut and restored (every string goes blank, then back to what it said), a gauge drawn again.
constexpr const char* kScript = R"(set 773 1
tick 100
frame
click gauge00 370 340
click gauge01 380 155
frame 3
click gauge00 20 20
draw gauge00
frame 2
advance 5
click gauge01 80 115
frame 2
set 773 0
frame 2
set 773 1
frame 3
click gauge00 20 20
click gauge00 20 20
frame
draw gauge01
frame 2
)";

// The element lines the sink was handed, in order.
struct ElementLines : gaugehost::LogSink {
    std::vector<std::string> lines, heads;
    void line(const gaugehost::LogLine& l) override {
        if (l.kind != gaugehost::LogLine::Kind::element) return;
        lines.push_back(l.text);
        heads.push_back(l.head);
    }
};

// The same views printed afresh, every line made from the views it is told.
struct FreshLines : host::engine::StepObserver {
    const PanelEngine* engine = nullptr;
    std::vector<std::string> lines;
    void views(std::size_t gauge, const std::vector<host::ElementView>& views) override {
        for (const gaugehost::ViewLine& v : gaugehost::view_lines(*engine->gauge(gauge).host, views,
                                                                  engine->name(gauge), "  " + engine->name(gauge) + " "))
            lines.push_back(v.text());
    }
};

class RunPrinterViews : public ::testing::TestWithParam<Backend> {};

TEST_P(RunPrinterViews, EveryElementLineIsWhatAFreshPrintOfItsViewsSays) {
    std::vector<host::panel::LoadedGauge> gauges;
    // Each at its face's size, which a native build has no bitmap to say.
    struct Module {
        const char* name;
        int width, height;
    };
    for (const Module& m : {Module{"Brevanolis", 418, 366}, Module{"TESMORA", 418, 180}}) {
        host::panel::LoadedGauge g;
        g.file = testing_support::module_path(GetParam(), m.name);
        g.host = testing_support::load_gauge(GetParam(), m.name);
        g.width = m.width;
        g.height = m.height;
        gauges.push_back(std::move(g));
    }
    PanelEngine engine(std::move(gauges));
    ElementLines printed;
    std::ostringstream warnings;
    gaugehost::RunPrinter printer(engine, &printed, warnings);
    FreshLines fresh;
    fresh.engine = &engine;
    engine.observe(&printer);
    engine.observe(&fresh);
    engine.install();
    std::istringstream script(kScript);
    std::size_t frames = 0;
    for (const host::engine::Step& s : gaugehost::parse_script(script, "views.txt")) {
        engine.apply(s);
        frames += s.kind == host::engine::Step::Kind::frame ? static_cast<std::size_t>(s.count) : 0;
    }
    ASSERT_EQ(frames, 16u);
    ASSERT_EQ(printed.lines.size(), fresh.lines.size());
    ASSERT_FALSE(printed.lines.empty());
    for (std::size_t i = 0; i < printed.lines.size(); ++i) ASSERT_EQ(printed.lines[i], fresh.lines[i]) << "line " << i;
    // The script changes what the gauges say, and brings some of it back: a printer that kept
    // each element's first line, or its line before the last change, would fail above.
    std::map<std::string, std::vector<std::string>> said;  // each element's lines as they changed
    for (std::size_t i = 0; i < printed.lines.size(); ++i) {
        std::vector<std::string>& lines = said[printed.heads[i]];
        if (lines.empty() || lines.back() != printed.lines[i]) lines.push_back(printed.lines[i]);
    }
    std::size_t changes = 0, returns = 0;
    for (const auto& [head, lines] : said) {
        changes += lines.size() - 1;
        for (std::size_t k = 2; k < lines.size(); ++k)
            returns += std::find(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(k - 1), lines[k]) !=
                       lines.begin() + static_cast<std::ptrdiff_t>(k - 1);
    }
    EXPECT_GE(changes, 10u);
    EXPECT_GE(returns, 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, RunPrinterViews, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace tool_tests
