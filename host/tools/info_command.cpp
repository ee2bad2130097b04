/*
 * Defines the info command: its options, the rules on combining them, and the choice between
 * listing a module, checking several and listing a panel. declare() binds the options to an
 * InfoOptions and validates them in a callback, so run_info can assume a consistent set. Checks of
 * several files are gathered into one report and one exit code, and a bad file does not stop the
 * others. The help text is finished when the command is made, by filling in the DLL names.
 */
#include "host/tools/info_command.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/inspect/module_checks.h"
#include "host/limits.h"
#include "host/tools/info.h"
#include "host/tools/panel_info.h"
#include "host/tools/test_report.h"

namespace gaugehost {
namespace {

void declare(CLI::App& app, InfoOptions& o) {
    // FILE...: several only with --check.
    auto files = std::make_shared<std::vector<std::string>>();
    // The option writes into the vector after declare() has returned, so the callback holds a
    // shared pointer that keeps it alive. The options object is held by reference and must outlive
    // the parse.
    app.add_option("FILE", *files, "the module (with --check, one or more)")->type_name("FILE...");
    app.add_option("--panel", o.panel.panel, "a panel.cfg: list its windows")->type_name("PANEL.CFG");
    app.add_option("--gauges", o.panel.gauges_dir,
                   "with --panel: the Module.gau files (default: `gauges` beside the panel folder)")
        ->type_name("DIR");
    host::cli::declare_root_option(app, o.panel.root);
    app.add_flag("--strict", o.panel.strict,
                 "with --panel: every warning is an error; exit 2 when a window has one, as render --panel");
    app.add_flag("--check", o.check, "only the module checks; exit 1 if one fails");
    app.add_option("--only", o.only, "with --check: run this check only (repeatable), by the name info prints")
        ->type_name("CHECK");
    app.add_option("--skip", o.skip, "with --check: leave this check out (repeatable)")->type_name("CHECK");
    declare_report_option(app, o.report);
    host::cli::declare_bitmaps_option(app, o.module.bitmap_dir);
    app.callback([&o, files] {
        // The first file goes to module.file and the others to more, so "a.gau b.gau c.gau" gives
        // a.gau and a list of two; code for a single module need not know about the list.
        if (!files->empty()) {
            o.module.file = files->front();
            o.more.assign(files->begin() + 1, files->end());
        }
        if (!o.more.empty() && !o.check) throw host::InputError("info takes one module FILE (several with --check)");
        // When several of these are given without --check, the message names just one, preferring
        // --report, then --only, then --skip.
        if (!o.check && (!o.only.empty() || !o.skip.empty() || !o.report.empty()))
            throw host::InputError(std::string(!o.report.empty() ? "--report"
                                               : !o.only.empty() ? "--only"
                                                                 : "--skip") +
                                   " goes with --check");
        // An unknown check name is refused here, before any module is opened, instead of quietly
        // matching nothing.
        check_choice_names({o.only, o.skip});
        // The result is dropped: the call is made so that a request it refuses stops the command
        // before any checking, and check_modules asks again for the list it uses.
        report_requests(o.report);
        if (o.check && !o.panel.panel.empty()) throw host::InputError("info --check checks a module FILE, not --panel");
        host::cli::check_panel_options(o.panel,
                                       {.modules = !o.module.file.empty(),
                                        .bitmaps = !o.module.bitmap_dir.empty(),
                                        .modules_with_panel = "info takes a module FILE or --panel, not both"});
        // Comes after the panel rules, so a wrong combination gets its own message before the one
        // about a missing input.
        if (o.panel.panel.empty() && o.module.file.empty()) throw host::InputError(host::cli::kFileOrPanelRequired);
    });
}

// Every module checked, failures on `err` as they come, one report of all; exit 1 if one failed.
int check_modules(const InfoOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files = {o.module.file};
    files.insert(files.end(), o.more.begin(), o.more.end());
    std::vector<ReportRequest> reports = report_requests(o.report);
    TestReport report;
    int code = 0;
    auto started = std::chrono::steady_clock::now();
    auto said = started;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TestSuite suite;
        try {
            // The highest code is kept, so a later module that passes cannot clear an earlier
            // failure.
            code = std::max(code, check_module_file(files[i], {o.only, o.skip}, out, err, &suite));
        } catch (const host::HostError& e) {
            // A file that is no PE image fails its one case; the other modules are still checked.
            std::string line = host::error_line(e.what());
            err << line << "\n";
            std::string name = host::printable(files[i], host::limits::kErrorLineBytes / 4);
            // This replaces whatever the suite held with a single failed case, which keeps the
            // file present in the report.
            suite = {.name = name, .cases = {{.name = "reads as a PE image", .classname = name, .failure = line}}};
            code = 1;
        }
        report.suites.push_back(std::move(suite));
        auto now = std::chrono::steady_clock::now();
        // Progress is told at most once a second and not after the last file. With five modules
        // done at 0.4, 1.1, 1.8, 2.3 and 2.9 seconds, lines appear after the second and the
        // fourth; a run shorter than a second prints none.
        if (i + 1 < files.size() && now - said >= std::chrono::seconds(1) && now - started >= std::chrono::seconds(1)) {
            err << "info --check: " << i + 1 << " of " << files.size() << " modules checked\n";
            said = now;
        }
    }
    // Reports are written after the loop, so they cover every file, failed ones included.
    for (const ReportRequest& r : reports) write_report(r, report);
    return code;
}

}  // namespace

int run_info(const InfoOptions& o, std::ostream& out, std::ostream& err) {
    if (!o.panel.panel.empty()) {
        // The whole listing is on out before the error is thrown, which is why the message can
        // refer to what is listed above. With --strict, warnings also count a window as refused.
        std::size_t refused = print_panel_info(o.panel.panel, o.panel.gauges_dir, o.panel.root, o.panel.strict, out);
        if (refused > 0)
            throw host::InputError(host::printable(o.panel.panel) + ": " + std::to_string(refused) +
                                   (refused == 1 ? " window" : " windows") + " not drawable: " +
                                   (o.panel.strict ? "problems (--strict)" : "errors") + ", listed above");
        return 0;
    }
    if (o.check) return check_modules(o, out, err);
    print_module_file(o.module.file, o.module.bitmap_dir, out);
    return 0;
}

// The text between the at signs is a placeholder that info_command looks for by its exact
// spelling, so the two must be changed together.
const host::cli::CommandOf<InfoOptions> kInfoCommand = {
    "info",
    "(FILE [--bitmaps DIR] | --check FILE... [--only CHECK]... [--skip CHECK]... [--report (junit|json) FILE] | "
    "--panel PANEL.CFG [--gauges DIR] [--root DIR] [--strict])",
    "Prints what a .gau holds as a PE image: sections (name, size, flags), imports as\n"
    "DLL!function with the DLLs outside @SYSTEM_DLLS@, exports, the\n"
    "version resource, TLS, a scan of the code for SSE, MMX and AVX instructions, and the\n"
    "module checks. Then the module's records: module id and version, the gauge header, the\n"
    "element chain (kind, position, bitmap, text box, colour, font, sources, scales), the\n"
    "mouse areas (with the control's name where the gauge is one of ours), the host\n"
    "variables the gauge refreshes at pre-update, and its bitmaps.\n"
    "--check runs only the checks, for a build script: a .gau that is a PE32 i386 DLL,\n"
    "exports Linkage and ImportTable as data, has a version resource, imports only from the\n"
    "same DLLs, has no TLS directory and no SSE, MMX or AVX instruction, and loads in the\n"
    "host. Exit 0 with one line when all pass, else exit 1 and one line on stderr for each\n"
    "failure. Several FILEs are checked in turn (exit 1 if one fails). --only CHECK runs only\n"
    "the checks named, --skip CHECK leaves one out, each by the name info lists (and \"loads\n"
    "in the host\"). --report junit FILE or --report json FILE writes each check of each\n"
    "module as a test case for CI, a check left out as skipped.\n"
    "With --panel, lists the panel.cfg's windows (size, background, each gauge line with its\n"
    "place, module file or placeholder and parameter, the window's problems) and its\n"
    "virtual-cockpit sections with their textures; exit 2 when a window has errors (with\n"
    "--strict: any problem), as render --panel.\n",
    declare, run_info};

// The DLLs a module may import are named from their one list.
host::cli::Command info_command() {
    // Works on a copy, leaving the constant with its marker. Only the first marker is replaced,
    // and a description without one is returned as it is.
    host::cli::Command c = host::cli::command(kInfoCommand);
    const std::string_view marker = "@SYSTEM_DLLS@";
    if (std::size_t at = c.description.find(marker); at != std::string::npos)
        c.description.replace(at, marker.size(), host::inspect::system_dll_names());
    return c;
}

}  // namespace gaugehost
