#include "host/tools/cli.h"

#include <sstream>

#include "host/base/bounded_file.h"
#include "host/limits.h"
#include "host/base/printable.h"

#include "host/engine/panel_engine.h"
#include "host/panel/panel_window.h"
#include "host/render/dib.h"
#include "host/render/png_writer.h"
#include "host/render/text_renderer.h"
#include "host/tools/changes_only.h"
#include "host/tools/expect.h"
#include "host/tools/info.h"
#include "host/tools/module_commands.h"
#include "host/tools/picture_check.h"
#include "host/engine/script.h"
#include "host/tools/run_printer.h"

namespace gaugehost {
namespace {

// The gauges the command line names: a panel.cfg window, several modules or one.
std::vector<host::panel::LoadedGauge> load_gauges(const Options& o, host::engine::EngineOptions& engine,
                                                  std::vector<std::string>& warnings) {
    std::vector<host::panel::LoadedGauge> gauges;
    if (!o.panel.empty()) {
        host::panel::OpenedWindow opened = host::panel::open_window(o.panel, o.window, o.gauges_dir);
        gauges = std::move(opened.window.gauges());
        engine.window = opened.window.background();
        engine.window_name = host::panel::window_section(opened.window.window().number);
        warnings = std::move(opened.warnings);
        return gauges;
    }
    if (o.modules.size() > host::limits::kWindowGauges)
        throw UsageError(std::to_string(o.modules.size()) + " modules: at most " +
                         std::to_string(host::limits::kWindowGauges) + " run together");
    for (const std::string& path : o.modules.empty() ? std::vector<std::string>{o.module} : o.modules)
        gauges.push_back(host::panel::load_gauge_file(path, o.bitmap_dir));
    return gauges;
}

int play(const Options& o, std::ostream& out, std::ostream& err) {
    // Read the whole script before loading anything: a bad line costs no module run.
    std::vector<Step> steps = o.steps;
    if (o.command == Options::Command::run) {
        std::vector<uint8_t> bytes = host::read_bounded_file(o.script, host::limits::kScriptFileBytes, "script");
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        steps = parse_script(in, o.script);
    }
    if (o.panel.empty() && o.modules.empty())
        for (const Step& step : steps)
            if (!step.gauge.empty())
                throw UsageError(describe(step) + ": names a gauge line, which needs several modules or --panel");
    if (o.command == Options::Command::info) return run_info(o, out, err);

    if (o.command == Options::Command::bitmap) {
        host::panel::LoadedGauge g = host::panel::load_gauge_file(o.module, o.bitmap_dir);
        auto dib = g.fetch(o.bitmap_id);
        if (!dib) throw host::HostError(o.module + " has no bitmap " + o.bitmap_id_text);
        host::render::write_png(o.output, host::render::decode_dib(*dib));
        return 0;
    }

    host::engine::EngineOptions options{.model = o.model};
    std::vector<std::string> cfg_warnings;
    std::vector<host::panel::LoadedGauge> gauges = load_gauges(o, options, cfg_warnings);
    host::engine::PanelEngine engine(std::move(gauges), std::move(options));
    // Warnings wait for the end: a run that fails says one line, its error.
    std::ostringstream warnings;
    for (const std::string& w : cfg_warnings) warnings << w << "\n";
    RunPrinter printer(engine, o.command == Options::Command::run ? &out : nullptr, warnings);
    engine.observe(&printer);
    engine.install();
    host::engine::apply_steps(engine, steps);
    if (o.command == Options::Command::render && o.expect_picture.empty())
        engine.apply(Step{.kind = Step::Kind::render, .path = o.output});
    if (o.command == Options::Command::render && !o.expect_picture.empty()) {
        // The render step's frame and picture, then compared as well as (with -o) written.
        engine.apply(Step{.kind = Step::Kind::frame, .count = 1});
        std::vector<std::string> notes;
        host::render::Image picture = engine.picture(&notes);
        printer.rendered(o.output, picture, notes);
        deliver_picture(o, picture, out);
    }
    err << warnings.str();
    return 0;
}

// run --changes: the log cut to what changed, on its way to `out`.
int play_logged(const Options& o, std::ostream& out, std::ostream& err) {
    if (!o.changes) return play(o, out, err);
    ChangesOnly changes(out);
    std::ostream filtered(&changes);
    int code = play(o, filtered, err);
    changes.finish();
    return code;
}

// The run compared with a saved output instead of printed: one line either way.
int execute(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.expect.empty()) return play_logged(o, out, err);
    std::vector<uint8_t> saved = host::read_bounded_file(o.expect, host::limits::kExpectFileBytes, "saved output");
    ExpectedOutput expected(std::string(saved.begin(), saved.end()));
    std::ostream compared(&expected);
    std::ostringstream warnings;  // a run that differs says one line, the difference
    int code = play_logged(o, compared, warnings);
    if (std::optional<std::string> difference = expected.difference())
        throw host::HostError(host::printable(o.expect, host::limits::kErrorLineBytes / 4) + ": " + *difference);
    out << "matches " << o.expect << " (" << expected.lines() << " lines)\n";
    err << warnings.str();
    return code;
}

}  // namespace

host::cli::Command info_command() { return module_command(Options::Command::info, execute); }
host::cli::Command render_command() { return module_command(Options::Command::render, execute); }
host::cli::Command run_command() { return module_command(Options::Command::run, execute); }
host::cli::Command bitmap_command() { return module_command(Options::Command::bitmap, execute); }

}  // namespace gaugehost
