// --set, --bcd, --frames, --tick, --advance, --click, --hold: the steps a command line gives,
// as a script would, kept in the order given.
#pragma once

#include <CLI/CLI.hpp>

#include <vector>

#include "host/engine/steps.h"

namespace host::cli {

struct StepOptions {
    std::vector<gaugehost::Step> steps;  // in command-line order
};

// Declares the options on `app`; read_step_options() fills `into` once `app` parsed.
void declare_step_options(CLI::App& app);

// From app.callback(): the step options given, in order. Throws UsageError for a bad value.
void read_step_options(const CLI::App& app, StepOptions& into);

}  // namespace host::cli
