/*
 * Builds an engine from a set of gauges, applies the steps to it and lets a caller's function use
 * the result. Gauges from module files come through load_modules, those of a panel through
 * play_windows, which fills one Play for each chosen window. play() takes its Play by value and
 * moves the parts out, so one Play serves one run.
 */
#include "host/tools/gauge_play.h"

#include <sstream>

#include "host/limits.h"
#include "host/render/text_renderer.h"

namespace gaugehost {

void play(Play play, const std::vector<Step>& steps, LogSink* log, std::ostream& err, const Finish& finish) {
    host::engine::PanelEngine engine(std::move(play.gauges), std::move(play.engine));
    // The printer shares this stream, which reaches err only after finish returns; an exception on
    // the way leaves it unwritten.
    std::ostringstream warnings;
    for (const std::string& w : play.warnings) warnings << w << "\n";
    RunPrinter printer(engine, log, warnings);
    engine.observe(&printer);
    // Attached observers and the track are in place before install(), so they are there for
    // whatever installing the gauges causes.
    if (play.attach) play.attach(engine);
    for (host::engine::StepObserver* o : play.observers) engine.observe(o);
    if (play.track) engine.follow(std::move(*play.track));
    engine.install();
    host::engine::apply_steps(engine, steps);
    if (finish) finish(engine, printer);
    err << warnings.str();
}

std::vector<host::panel::LoadedGauge> load_modules(const host::cli::ModuleList& modules) {
    const std::vector<std::string>& files = modules.files;
    // Counted before the first file is opened, so too long a list loads nothing.
    if (files.size() > host::limits::kWindowGauges)
        throw InputError(std::to_string(files.size()) + " modules: at most " +
                         std::to_string(host::limits::kWindowGauges) + " run together");
    std::vector<host::panel::LoadedGauge> gauges;
    for (const std::string& path : files) gauges.push_back(host::panel::load_gauge_file(path, modules.bitmap_dir));
    return gauges;
}

void check_unnamed(const std::vector<Step>& steps) {
    for (const Step& step : steps)
        if (!step.gauge.empty())
            throw InputError(describe(step) + ": names a gauge line, which needs several modules or --panel");
}

void play_windows(const host::cli::PanelOptions& panel, bool model, std::ostream& err,
                  const std::function<void(Play& play, const host::panel::PanelWindow& window)>& each) {
    host::render::TextRenderer text;
    host::cli::open_panel(panel, err, [&](host::panel::OpenedWindow& opened, const host::panel::Window& chosen) {
        host::panel::PanelWindow& window = opened.window;
        Play p{.engine = {.model = model,
                          .window = window.backdrop(text),
                          .window_name = host::panel::window_section(chosen.number)},
               .warnings = std::move(opened.warnings)};
        if (!panel.all_windows && !opened.others.empty()) p.warnings.push_back(opened.others);
        for (const host::panel::Placeholder& ph : window.placeholders()) p.engine.placeholders.push_back(ph.line.key);
        // The gauges are moved into the play, so each must take them from p, not from the window
        // passed beside it.
        p.gauges = std::move(window.gauges());
        each(p, window);
    });
}

}  // namespace gaugehost
