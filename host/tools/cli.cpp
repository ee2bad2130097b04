#include "host/tools/cli.h"

#include <filesystem>
#include <optional>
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
#include "host/tools/panel_info.h"
#include "host/tools/picture_check.h"
#include "host/engine/script.h"
#include "host/tools/run_printer.h"

namespace gaugehost {
namespace {

host::panel::DrawOptions draw_options(const Options& o) { return {o.resolution, o.night, o.strict}; }

// OUT.png -> OUT-07.png for [Window07].
std::string numbered_output(const std::string& output, int number) {
    std::filesystem::path path(output);
    std::string digits = (number < 10 ? "0" : "") + std::to_string(number);
    return (path.parent_path() / (path.stem().string() + "-" + digits + path.extension().string())).string();
}

// One line for a drawn window: what the picture holds.
std::string drawn_line(const std::string& path, const host::panel::PanelWindow& w, std::size_t gauges) {
    const host::panel::Window& window = w.window();
    return "wrote " + path + ": " + host::panel::section_name(window) +
           (window.title.empty() ? "" : " " + window.title) + ", " + std::to_string(w.width()) + "x" +
           std::to_string(w.height()) + ", " + w.background_source() + ", " + std::to_string(gauges) + " gauge(s), " +
           std::to_string(w.placeholders().size()) + " placeholder(s)";
}

// The engine over `gauges`, the steps through it, then for render the picture to `output`
// and, with --expect, compared with the saved one.
// `cfg_warnings` wait for the end: a run that fails says one line, its error.
void drive(const Options& o, std::vector<host::panel::LoadedGauge> gauges, host::engine::EngineOptions options,
           const std::vector<std::string>& cfg_warnings, const std::vector<Step>& steps, const std::string& output,
           std::ostream& out, std::ostream& err) {
    host::engine::PanelEngine engine(std::move(gauges), std::move(options));
    std::ostringstream warnings;
    for (const std::string& w : cfg_warnings) warnings << w << "\n";
    RunPrinter printer(engine, o.command == Options::Command::run ? &out : nullptr, warnings);
    engine.observe(&printer);
    engine.install();
    host::engine::apply_steps(engine, steps);
    if (o.command == Options::Command::render && o.expect_picture.empty())
        engine.apply(Step{.kind = Step::Kind::render, .path = output});
    if (o.command == Options::Command::render && !o.expect_picture.empty()) {
        // The render step's frame and picture, then compared as well as (with -o) written.
        engine.apply(Step{.kind = Step::Kind::frame, .count = 1});
        std::vector<std::string> notes;
        host::render::Image picture = engine.picture(&notes);
        printer.rendered(output, picture, notes);
        deliver_picture(o, picture, output, out);
    }
    err << warnings.str();
}

// Each chosen window of the panel.cfg through the engine, its backdrop under its gauges. A
// window with errors is not drawn: its problems, then (one window) its refusal.
void play_panel(const Options& o, const std::vector<Step>& steps, std::ostream& out, std::ostream& err) {
    host::panel::PanelFile file = host::panel::read_panel_file(o.panel, o.gauges_dir);
    std::vector<const host::panel::Window*> windows =
        host::panel::choose_windows(file.config, {o.window, o.all_windows});
    host::render::TextRenderer text;
    std::size_t refused = 0;
    for (const host::panel::Window* chosen : windows) {
        std::optional<host::panel::OpenedWindow> opened;
        try {
            opened.emplace(host::panel::open_window(file, *chosen, draw_options(o)));
        } catch (const host::panel::PanelRefused& r) {
            for (const std::string& line : r.lines()) err << line << "\n";
            if (!o.all_windows) {
                if (!r.others().empty()) err << r.others() << "\n";
                throw;
            }
            err << r.what() << "\n";
            ++refused;
            continue;
        }
        host::panel::PanelWindow& window = opened->window;
        std::vector<std::string> warnings = std::move(opened->warnings);
        if (!o.all_windows && !opened->others.empty()) warnings.push_back(opened->others);
        host::engine::EngineOptions options{.model = o.model,
                                            .window = window.backdrop(text),
                                            .window_name = host::panel::window_section(chosen->number)};
        for (const host::panel::Placeholder& p : window.placeholders()) options.placeholders.push_back(p.line.key);
        std::size_t gauges = window.gauges().size();
        std::string path = o.all_windows ? numbered_output(o.output, chosen->number) : o.output;
        drive(o, std::move(window.gauges()), std::move(options), warnings, steps, path, out, err);
        // --expect alone writes nothing: its one line says whether the window matched.
        if (o.command == Options::Command::render && !path.empty()) out << drawn_line(path, window, gauges) << "\n";
    }
    if (refused > 0)
        throw host::InputError(file.config.name + ": " + std::to_string(refused) + " of " +
                               std::to_string(windows.size()) + " windows not drawn");
}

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

    if (!o.panel.empty()) {
        play_panel(o, steps, out, err);
        return 0;
    }
    if (o.modules.size() > host::limits::kWindowGauges)
        throw UsageError(std::to_string(o.modules.size()) + " modules: at most " +
                         std::to_string(host::limits::kWindowGauges) + " run together");
    std::vector<host::panel::LoadedGauge> gauges;
    for (const std::string& path : o.modules.empty() ? std::vector<std::string>{o.module} : o.modules)
        gauges.push_back(host::panel::load_gauge_file(path, o.bitmap_dir));
    drive(o, std::move(gauges), host::engine::EngineOptions{.model = o.model}, {}, steps, o.output, out, err);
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
    int code = 0;
    try {
        code = play_logged(o, compared, warnings);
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

host::cli::Command info_command() { return module_command(Options::Command::info, execute); }
host::cli::Command render_command() { return module_command(Options::Command::render, execute); }
host::cli::Command run_command() { return module_command(Options::Command::run, execute); }
host::cli::Command bitmap_command() { return module_command(Options::Command::bitmap, execute); }

}  // namespace gaugehost
