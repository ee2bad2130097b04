#include "host/tools/cli.h"

#include <sstream>

#include "host/base/bounded_file.h"
#include "host/limits.h"
#include "host/base/printable.h"

#include "host/gauge/gauge_loader.h"
#include "host/render/module_bitmaps.h"
#include "host/gauge/gauge_host.h"
#include "host/render/dib.h"
#include "host/render/png_writer.h"
#include "host/render/text_renderer.h"
#include "host/tools/bench.h"
#include "host/tools/expect.h"
#include "host/tools/info.h"
#include "host/tools/module_commands.h"
#include "host/tools/panel_command.h"
#include "host/tools/panel_info.h"
#include "host/panel/panel_window.h"
#include "host/engine/script.h"
#include "host/tools/session.h"

namespace gaugehost {
namespace {

int play(const Options& o, std::ostream& out, std::ostream& err) {
    // Read the whole script before loading anything: a bad line costs no module run.
    std::vector<Step> steps = o.steps;
    if (o.command == Options::Command::run) {
        std::vector<uint8_t> bytes = host::read_bounded_file(o.script, host::limits::kScriptFileBytes, "script");
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        steps = parse_script(in, o.script);
    }
    if (o.command == Options::Command::info && !o.panel.empty()) {
        print_panel_info(o.panel, o.gauges_dir, out);
        return 0;
    }
    if (!o.panel.empty()) return run_panel(o, steps, out, err);
    if (!o.modules.empty()) return run_modules(o, steps, out, err);
    for (const Step& step : steps)
        if (!step.gauge.empty())
            throw UsageError(describe(step) + ": names a gauge line, which needs several modules or --panel");

    std::unique_ptr<host::GaugeHost> loaded = host::load_gauge(o.module);
    host::GaugeHost& gauge = *loaded;
    host::render::BitmapStore::Fetch fetch = host::render::bitmap_fetch(gauge, o.bitmap_dir);
    if (o.command == Options::Command::bitmap) {
        auto dib = fetch(o.bitmap_id);
        if (!dib) throw host::HostError(o.module + " has no bitmap " + o.bitmap_id_text);
        host::render::write_png(o.output, host::render::decode_dib(*dib));
        return 0;
    }
    if (o.command == Options::Command::info) {
        print_info(gauge, fetch, o.bitmap_dir, out);
        return 0;
    }

    host::render::BitmapStore bitmaps(fetch, gauge.describe());
    host::render::TextRenderer text;
    bool run = o.command == Options::Command::run;
    // Warnings wait for the end: a run that fails says one line, its error.
    std::ostringstream warnings;
    Session session(gauge, bitmaps, text, run ? &out : nullptr, warnings);
    session.install();
    apply_steps(session, steps);
    if (o.command == Options::Command::render) session.render(o.output);
    err << warnings.str();
    return 0;
}

// The run compared with a saved output instead of printed: one line either way.
int execute(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.expect.empty()) return play(o, out, err);
    std::vector<uint8_t> saved = host::read_bounded_file(o.expect, host::limits::kExpectFileBytes, "saved output");
    ExpectedOutput expected(std::string(saved.begin(), saved.end()));
    std::ostream compared(&expected);
    std::ostringstream warnings;  // a run that differs says one line, the difference
    int code = 0;
    try {
        code = play(o, compared, warnings);
    } catch (const host::panel::PanelRefused&) {
        err << warnings.str();  // every problem of a window not drawn
        throw;
    }
    if (std::optional<std::string> difference = expected.difference())
        throw host::HostError(host::printable(o.expect, host::limits::kErrorLineBytes / 4) + ": " + *difference);
    out << "matches " << o.expect << " (" << expected.lines() << " lines)\n";
    err << warnings.str();
    return code;
}

}  // namespace

std::vector<host::cli::Command> tool_commands() {
    std::vector<host::cli::Command> commands = module_commands(execute);
    commands.push_back(bench_command());
    return commands;
}

int gaugehost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return host::cli::run_command_line(gaugehost_program(), tool_commands(), args, out, err);
}

}  // namespace gaugehost
