// What render and run share: the gauges a command plays, from its module files or from each
// window --panel chose, and the engine that takes its steps through them.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/cli/module_options.h"
#include "host/cli/panel_options.h"
#include "host/engine/panel_engine.h"
#include "host/tools/log_lines.h"
#include "host/tools/run_printer.h"

namespace gaugehost {

struct Play {
    std::vector<host::panel::LoadedGauge> gauges;
    host::engine::EngineOptions engine;
    std::vector<std::string> warnings;  // the panel.cfg's, one line each, for the end of the run
    std::vector<host::engine::StepObserver*> observers;  // beside the printer (expect steps)
    std::optional<host::engine::VariableTrack> track;    // run --track
    // Called with the engine before it installs the gauges, for observers that must see it all.
    std::function<void(host::engine::PanelEngine& engine)> attach;
};

// After the steps, with the engine and its printer: what render does with the picture.
using Finish = std::function<void(host::engine::PanelEngine& engine, RunPrinter& printer)>;

// The engine over play.gauges, observed by a RunPrinter handing lines to `log` (none when
// null), installed, `steps` applied, then `finish`; then on `err` the warnings, the
// panel.cfg's first. A run that fails says one line, its error.
void play(Play play, const std::vector<Step>& steps, LogSink* log, std::ostream& err, const Finish& finish = {});

// The module files, each with the list's bitmaps; at most a window's gauges (InputError).
std::vector<host::panel::LoadedGauge> load_modules(const host::cli::ModuleList& modules);

// A lone module has no gauge line to name: InputError for a step that names one.
void check_unnamed(const std::vector<Step>& steps);

// Each window the options chose (cli::open_panel), as a Play with its backdrop, its
// placeholders and its warnings, handed to `each` with the window it came from.
void play_windows(const host::cli::PanelOptions& panel, bool model, std::ostream& err,
                  const std::function<void(Play& play, const host::panel::PanelWindow& window)>& each);

}  // namespace gaugehost
