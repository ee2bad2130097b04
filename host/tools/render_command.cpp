/*
 * Draws one frame of a module or of panel windows after playing the step options, then writes it,
 * compares it or both. The option callback rejects combinations that cannot work, and the
 * functions below rely on those checks. render() wraps the run for --report and render_pictures()
 * picks module or panel. Both ways end in play(), which is handed the function from picture_to()
 * to make the picture once the steps are done.
 */
#include "host/tools/render_command.h"

#include <chrono>
#include <filesystem>

#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/tools/gauge_play.h"
#include "host/tools/test_report.h"

namespace gaugehost {
namespace {

void declare(CLI::App& app, RenderOptions& o) {
    host::cli::declare_module_file(app, o.module, false);
    host::cli::declare_panel_options(app, o.panel, "draw", true);
    app.add_option("-o,--output", o.output, "where the PNG goes")->type_name("OUT.png");
    app.add_option("--expect", o.check.expect, "compare the picture with this saved one")->type_name("SAVED.png");
    app.add_option("--diff", o.check.diff, "with --expect: where the pictures differ, as a PNG")->type_name("DIFF.png");
    declare_report_option(app, o.report);
    host::cli::declare_step_options(app);
    host::cli::declare_bitmaps_option(app, o.module.bitmap_dir);
    // Holds app and o by reference, so both must still be there when the command line is parsed.
    // The steps are read first because the --window all check below looks through them.
    app.callback([&app, &o] {
        host::cli::read_step_options(app, o.steps);
        host::cli::check_panel_options(o.panel,
                                       {.modules = !o.module.file.empty(),
                                        .bitmaps = !o.module.bitmap_dir.empty(),
                                        .modules_with_panel = "render takes a module FILE or --panel, not both"});
        if (o.panel.panel.empty() && o.module.file.empty()) throw InputError(host::cli::kFileOrPanelRequired);
        if (o.panel.all_windows)
            for (const Step& s : o.steps.steps)
                if (!s.gauge.empty()) throw InputError("--window all: --click and --hold name one window's gauge line");
        // Together with the check that keeps --expect from --window all, this means all windows
        // always come with an output path, which numbered_output() needs.
        if (o.output.empty() && o.check.expect.empty())
            throw InputError("render needs -o OUT.png or --expect SAVED.png");
        if (!o.check.diff.empty() && o.check.expect.empty())
            throw InputError("--diff needs --expect SAVED.png to compare with");
        if (o.panel.all_windows && !o.check.expect.empty())
            throw InputError("--window all writes one picture a window: --expect compares one window");
        if (!report_requests(o.report).empty() && o.check.expect.empty())
            throw InputError("--report needs --expect SAVED.png: the comparison is what it reports");
    });
}

// The last frame's picture: written to `output`, or with --expect compared as well as (with
// -o) written.
Finish picture_to(const RenderOptions& o, const std::string& output, std::ostream& out) {
    // The output path is copied, while o and out are references and must outlive the returned
    // function.
    return [&o, output, &out](host::engine::PanelEngine& engine, RunPrinter& printer) {
        // Without a comparison the engine's own render step does the whole job. With one, the
        // picture is needed in hand, so the frame is run and the picture fetched separately.
        if (o.check.expect.empty()) {
            engine.apply(Step{.kind = Step::Kind::render, .path = output});
            return;
        }
        engine.apply(Step{.kind = Step::Kind::frame, .count = 1});
        std::vector<std::string> notes;
        host::render::Image picture = engine.picture(&notes);
        // Reported before the comparison, since deliver_picture() throws on a difference and the
        // notes would then go unsaid.
        printer.rendered(output, picture, notes);
        deliver_picture(o.check, picture, output, out);
    };
}

// OUT.png -> OUT-07.png for [Window07].
std::string numbered_output(const std::string& output, int number) {
    // Only the last extension is split off and the folder is kept: "shots/a.b.png" with 7 gives
    // "shots/a.b-07.png". Numbers from 10 up go in as they are, so 12 gives "-12".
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

}  // namespace

namespace {

int render_pictures(const RenderOptions& o, std::ostream& out, std::ostream& err) {
    const std::vector<Step>& steps = o.steps.steps;
    // A module run has no gauge lines to name, so its steps are checked before the module is
    // loaded. The null log passed to play() here and below means no element lines are asked for.
    if (o.panel.panel.empty()) {
        check_unnamed(steps);
        play({.gauges = load_modules({{o.module.file}, o.module.bitmap_dir})}, steps, nullptr, err,
             picture_to(o, o.output, out));
        if (!o.output.empty()) out << "wrote " << o.output << ": " << o.module.file << "\n";
        return 0;
    }
    play_windows(o.panel, false, err, [&](Play& p, const host::panel::PanelWindow& window) {
        // Counted now because p is moved into play() before the summary line needs the number.
        std::size_t gauges = p.gauges.size();
        // Empty when only --expect was given; deliver_picture() then skips writing and the summary
        // line is left out.
        std::string path = o.panel.all_windows ? numbered_output(o.output, window.window().number) : o.output;
        play(std::move(p), steps, nullptr, err, picture_to(o, path, out));
        // --expect alone writes nothing: its one line says whether the window matched.
        if (!path.empty()) out << drawn_line(path, window, gauges) << "\n";
    });
    return 0;
}

}  // namespace

// With --report, the comparison is one case: passed, or failed with the line it prints.
int render(const RenderOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<ReportRequest> reports = report_requests(o.report);
    if (reports.empty()) return render_pictures(o, out, err);
    std::string subject =
        host::printable(o.panel.panel.empty() ? o.module.file : o.panel.panel, host::limits::kErrorLineBytes / 4);
    // write_all holds this case by reference, so a failure set in the catch block below is in the
    // report it writes.
    TestCase c{.name = "picture matches " + host::printable(o.check.expect, host::limits::kErrorLineBytes / 4),
               .classname = subject};
    auto started = std::chrono::steady_clock::now();
    auto write_all = [&] {
        // Taken at the time of writing, so the time covers loading, playing and comparing, whether
        // the run passed or failed.
        c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (const ReportRequest& r : reports)
            write_report(r, TestReport{{{.name = subject, .seconds = c.seconds, .cases = {c}}}});
    };
    try {
        int code = render_pictures(o, out, err);
        write_all();
        return code;
    } catch (const host::HostError& e) {
        // The report is written before the exception goes on, so the caller still sees the failure
        // and the file holds the same failure, passed through error_line().
        c.failure = host::error_line(e.what());
        write_all();
        throw;
    }
}

// Ties the name and help to declare, which fills a RenderOptions, and render, which takes it. A
// change to an option or to a check in declare needs its words here changed too.
const host::cli::CommandOf<RenderOptions> kRenderCommand = {
    "render",
    "(FILE | --panel PANEL.CFG [PANEL OPTIONS]) (-o OUT.png | --expect SAVED.png [--diff DIFF.png]) [STEP OPTIONS...] "
    "[--report (junit|json) FILE] [--bitmaps DIR]",
    "Installs the gauge (service codes 0 to 5), runs the step options in the order given,\n"
    "then one frame, and writes that frame as a PNG. Tokens may be decimal or 0x-hex.\n"
    "Nothing is set unless asked: the gauges switch off whenever the supply variable 773\n"
    "reads 0, so set it (--set 773=1) to power one.\n"
    "With --panel, draws one [WindowNN] of a panel.cfg instead: the window at its size_mm\n"
    "size (one pixel a unit) over its file= background, each gaugeNN line's gauge stretched\n"
    "(nearest pixel, pure black kept transparent) and placed in line order. --set, --bcd,\n"
    "--tick, --frames and --advance reach every gauge; --click/--hold GAUGE:X,Y take window\n"
    "pixels and go to that line's gauge, mapped back through its scale. A gauge that cannot\n"
    "be drawn (no module, an XML gauge set, a module that fails) is a labelled placeholder\n"
    "and a warning. --window all writes each window to OUT-NN.png.\n"
    "--expect SAVED.png compares the picture with a saved one, pixel for pixel: one line\n"
    "saying it matches, or exit 1 and one line with how many pixels differ and the box\n"
    "that holds them. --diff DIFF.png then writes both pictures' extent with the matching\n"
    "pixels dimmed and the differing ones red. -o still writes the picture too. With\n"
    "--panel the whole window is compared; --window all takes -o only.\n"
    "--report junit FILE or --report json FILE (with --expect) writes the comparison as a\n"
    "test case for CI, failed with its line when the pictures differ.\n",
    declare, render};

host::cli::Command render_command() { return host::cli::command(kRenderCommand); }

}  // namespace gaugehost
