/*
 * Plays a script on modules or a panel and prints, compares or audits what the gauges did.
 * run_script() first reads the saved output, script, track and world, then builds a chain of log
 * sinks and hands it to play() with the steps. The tally watches each play as an observer and is
 * asked last, so failed expects do not stop the run. Reports are written before any failure is
 * thrown. Checks that depend on a track's contents wait until it is read; the others are made in
 * the option callback.
 */
#include "host/tools/run_command.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "host/base/ascii_case.h"
#include "host/base/bounded_file.h"
#include "host/base/printable.h"
#include "host/cli/module_options.h"
#include "host/engine/script.h"
#include "host/engine/variable_track.h"
#include "host/limits.h"
#include "host/tools/audit_output.h"
#include "host/tools/changes_only.h"
#include "host/tools/expect.h"
#include "host/tools/expect_tally.h"
#include "host/tools/gauge_play.h"
#include "host/tools/test_report.h"
#include "host/world/flight.h"

namespace gaugehost {
namespace {

void declare(CLI::App& app, RunOptions& o) {
    app.add_option("FILE", o.modules.files, "the module or modules (none with --panel), then SCRIPT")
        ->type_name("FILE... SCRIPT");
    host::cli::declare_panel_options(app, o.panel, "draw", false);
    app.add_option("--expect", o.expect, "compare the output with this saved one")->type_name("SAVED");
    app.add_flag("--model", o.model,
                 "the live panel's simulator model behind the gauges: key events change it, its values reach them");
    app.add_option("--world", o.world,
                   "a nav.dat file (version 810 or 1100, plain or gzip) or demo: the radios answer from it; implies --model")
        ->type_name("FILE|demo");
    app.add_option("--route", o.route, "with --world: a route the aircraft flies, a waypoint a line")->type_name("FILE");
    app.add_option("--track", o.track,
                   "a CSV track: a header of variables (token or name), then a row a tick fed before each frame; "
                   "or, with --world, a recorded flight track (time,lat,lon[,alt]) it follows")
        ->type_name("FILE.csv");
    app.add_flag("--changes", o.changes, "after the first frame, only the element lines that changed");
    declare_report_option(app, o.report);
    app.add_flag("--audit", o.audit,
                 "instead of the element lines: who (service code, element, mouse area) looked up which variable "
                 "and sent which key event and sound, each frame, its flags and a summary");
    app.add_option("--audit-json", o.audit_json, "write the audit as JSON to FILE (with or without --audit)")
        ->type_name("FILE");
    host::cli::declare_bitmaps_option(app, o.modules.bitmap_dir);
    app.callback([&o] {
        // FILE... SCRIPT: the last is the script; with --panel it is the only one.
        if (!o.modules.files.empty()) {
            // "a b s.txt" leaves a and b as modules and makes s.txt the script. From here on
            // modules.files holds modules alone, which the checks below count on.
            o.script = o.modules.files.back();
            o.modules.files.pop_back();
        }
        // A single FILE has just become the script, leaving no module. It is taken for a module
        // whose script was forgotten, so the message asks for SCRIPT; with no FILE at all it asks
        // for a file or panel.
        if (o.panel.panel.empty() && o.modules.files.empty())
            throw InputError(o.script.empty() ? host::cli::kFileOrPanelRequired : "SCRIPT is required");
        // Reached with --panel and no FILE; without a panel the check above has already thrown.
        if (o.script.empty()) throw InputError("SCRIPT is required");
        // The audit takes the place of the element lines, so there would be nothing to cut or
        // compare. When both other options are given, the message names --changes.
        if (o.audit && (o.changes || !o.expect.empty()))
            throw InputError(std::string("--audit prints the audit instead of the element lines, so it goes without ") +
                             (o.changes ? "--changes" : "--expect") + "; hint: --audit-json FILE goes with either");
        if (o.world.empty() && !o.route.empty()) throw InputError("--route needs --world; hint: --world demo");
        report_requests(o.report);
        // The script is already out of the list, so modules is true here only when --panel came
        // with more than one FILE.
        host::cli::check_panel_options(o.panel, {.modules = !o.modules.files.empty(),
                                                 .bitmaps = !o.modules.bitmap_dir.empty(),
                                                 .modules_with_panel = "run --panel takes a script, not a module"});
    });
}

// A script's pictures go beside it, whatever folder it is run from.
std::vector<Step> read_script(const std::string& path) {
    std::vector<uint8_t> bytes = host::read_bounded_file(path, host::limits::kScriptFileBytes, "script");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<Step> steps = parse_script(in, path);
    // "tests/a.txt" with "render out.png" writes "tests/out.png". An absolute path is left alone,
    // and for a script named without a folder the path stays as written.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (Step& s : steps)
        if (s.kind == Step::Kind::render && std::filesystem::path(s.path).is_relative())
            s.path = (folder / s.path).string();
    return steps;
}

// One --track for both kinds, told by the header: variables make a variable track, a first
// column "time" a flight track (which flies in a --world); nullopt for a flight track.
std::optional<host::engine::VariableTrack> read_variable_track(const RunOptions& o) {
    if (o.track.empty()) return std::nullopt;
    std::vector<uint8_t> bytes = host::read_bounded_file(o.track, host::limits::kTrackFileBytes, "track");
    // This view and the two cut from it point into bytes, so they are good only while bytes lives.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Without a line end, find() gives npos and the whole text is the header; the comma search
    // below works the same way for a single column.
    std::string_view header = text.substr(0, text.find('\n'));
    std::string_view first = header.substr(0, header.find(','));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.remove_suffix(1);
    // The variable test comes first, so a header it accepts is a variable track even if its first
    // column is "time". A header of neither kind also goes on to parse_variable_track().
    if (!host::engine::is_variable_track(header) && host::same_name(first, "time")) {
        // These two checks cannot be made with the other options, as the header decides whether
        // --track means a flight.
        if (o.world.empty())
            throw InputError("--track needs --world; hint: --world demo, or a header of variables for a variable track");
        if (!o.route.empty()) throw InputError("--route and --track: a flight takes one of them");
        // The same answer as for no track at all; the caller tells them apart by whether o.track
        // is empty.
        return std::nullopt;
    }
    return host::engine::parse_variable_track(text, o.track);
}

// The world, and the route or flight track, read once; every engine of the run flies its own copy.
struct WorldPlan {
    // Shared and const, so the flights made from one plan read the same world instead of loading
    // it again.
    std::shared_ptr<const host::world::NavWorld> world;
    std::optional<host::world::Route> route;
    std::optional<host::world::FlightTrack> track;
};

// The world is loaded first because reading the route needs it. Problems in the file are told on
// err and do not stop the load here; an empty route or track name means none.
WorldPlan load_world(const std::string& file, const std::string& route, const std::string& track, std::ostream& err) {
    auto begun = std::chrono::steady_clock::now();
    WorldPlan plan{std::make_shared<const host::world::NavWorld>(host::world::NavWorld::load(file)), {}, {}};
    const host::world::NavaidFile& read = plan.world->file();
    for (const std::string& p : read.problems) err << p << "\n";
    if (read.malformed > 0)
        err << host::printable(file, host::limits::kErrorLineBytes / 4) << ": " << read.malformed
            << " malformed lines left out, " << read.navaids.size() << " navaids read\n";
    // Measured before the route and track are read, so it covers the world alone, with the time
    // spent telling its problems.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    if (seconds > 1.0)
        err << host::printable(file, host::limits::kErrorLineBytes / 4) << ": " << read.navaids.size()
            << " navaids loaded in " << static_cast<int>(seconds * 10) / 10.0 << " s\n";
    if (!route.empty()) plan.route = host::world::read_route_file(route, *plan.world);
    if (!track.empty()) plan.track = host::world::read_flight_track(track);
    return plan;
}

// Makes a new Flight at each call, so windows played one after another do not carry on from where
// the last one's aircraft ended. No plan gives null, a run without a flight.
std::shared_ptr<host::world::Flight> fly(const std::optional<WorldPlan>& plan) {
    if (!plan) return nullptr;
    return std::make_shared<host::world::Flight>(plan->world, plan->route, plan->track);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int run_script(const RunOptions& o, std::ostream& out, std::ostream& err) {
    // Read before anything runs, so a saved file that cannot be read fails early. Whether this
    // holds a value also decides below where the log and the warnings go.
    std::optional<ExpectedOutput> expected;
    if (!o.expect.empty()) {
        std::vector<uint8_t> saved = host::read_bounded_file(o.expect, host::limits::kExpectFileBytes, "saved output");
        expected.emplace(std::string(saved.begin(), saved.end()));
    }
    // The whole script (and track) before any module loads: a bad line costs no module run.
    std::vector<Step> steps = read_script(o.script);
    // Only a lone module is checked, since with several modules or a panel the pointer steps do
    // name a gauge line.
    if (o.panel.panel.empty() && o.modules.files.size() == 1) check_unnamed(steps);
    std::optional<host::engine::VariableTrack> track = read_variable_track(o);
    std::optional<WorldPlan> world;
    // A variable track has already been parsed, so load_world() gets an empty name for it.
    // Otherwise o.track is either empty or a flight track, and is passed on as it is.
    if (!o.world.empty()) world = load_world(o.world, o.route, track ? std::string() : o.track, err);
    std::vector<ReportRequest> reports = report_requests(o.report);
    ExpectTally tally(err);
    TestSuite suite{.name = host::printable(o.script, host::limits::kErrorLineBytes / 4)};
    auto started = std::chrono::steady_clock::now();
    // Rebuilds the case list from the tally, then adds the last case, so the expects come first
    // and the comparison or failure after them. It must be called after the steps have played, or
    // their expects would be missing.
    auto report = [&](std::optional<TestCase> last) {
        if (reports.empty()) return;
        suite.cases = tally.cases();
        if (last) suite.cases.push_back(std::move(*last));
        suite.seconds = seconds_since(started);
        for (const ReportRequest& r : reports) write_report(r, TestReport{{suite}});
    };

    PrintedLog printed(out);
    // The bottom of the chain is either the comparison or the printer. ChangesOnly sits on top of
    // it, so with --changes the comparison sees the cut output. The sinks are locals held by
    // pointer and must outlive each play().
    LogSink* log = expected ? static_cast<LogSink*>(&*expected) : &printed;
    ChangesOnly changes(*log);
    if (o.changes) log = &changes;
    std::optional<AuditOutput> audit;
    // The audit needs an engine, which exists only once play() has made it. It is kept out here so
    // that finish can reach it after the steps; with --audit-json alone it gets no stream for
    // text.
    auto attach = [&](host::engine::PanelEngine& engine) {
        if (o.audit || !o.audit_json.empty()) audit.emplace(engine, o.audit ? &out : nullptr, o.audit_json, err);
    };
    auto finish = [&](host::engine::PanelEngine&, RunPrinter&) {
        if (audit) audit->finish();
    };
    // Comes after the chain is built, so it overrides the printer. The option checks keep --expect
    // and --changes away from --audit, so no comparison is left waiting for lines.
    if (o.audit) log = nullptr;
    // Compared, a run that differs says one line, the difference; a window not drawn every problem.
    std::ostringstream held_back;
    // With --expect, warnings wait in held_back. They are shown when the window is refused or the
    // output matches, and stay unsaid when it differs.
    std::ostream& warnings = expected ? held_back : err;
    try {
        // The modules are played once, so the track can be moved in. The panel branch may call its
        // function again for another window, so it copies the track each time.
        if (o.panel.panel.empty())
            play({.gauges = load_modules(o.modules),
                  .engine = {.model = o.model, .flight = fly(world)},
                  .observers = {&tally},
                  .track = std::move(track),
                  .attach = attach},
                 steps, log, warnings, finish);
        else
            play_windows(o.panel, o.model, warnings, [&](Play& p, const host::panel::PanelWindow&) {
                p.engine.flight = fly(world);  // each window its own flight
                p.observers = {&tally};
                p.track = track;
                p.attach = attach;
                play(std::move(p), steps, log, warnings, finish);
            });
    } catch (const host::panel::PanelRefused&) {
        err << held_back.str();
        throw;
    } catch (const host::HostError& e) {
        // A module that fails ends the run; the report says so as a case of its own.
        report(TestCase{.name = "the run", .classname = suite.name, .failure = host::error_line(e.what())});
        throw;
    }
    // Null under --audit. The end is sent through the same chain as the lines, and before
    // difference() is asked for its result.
    if (log) log->end();
    if (!expected) {
        // Reported before the tally is asked, as throw_if_failed() would leave without writing the
        // report.
        report(std::nullopt);
        tally.throw_if_failed();
        return 0;
    }
    std::string saved_name = host::printable(o.expect, host::limits::kErrorLineBytes / 4);
    TestCase compared{.name = "output matches " + saved_name, .classname = suite.name};
    // Empty when the outputs match. Otherwise one text serves as both the failure in the report
    // and the error line, so the two always agree.
    if (std::optional<std::string> difference = expected->difference()) {
        compared.failure = saved_name + ": " + *difference;
        report(compared);
        throw host::HostError(*compared.failure);
    }
    report(compared);
    // Told even when an expect in the script failed: the output can match while the tally below
    // still ends the run with an error.
    out << "matches " << o.expect << " (" << expected->lines() << " lines)\n";
    err << held_back.str();
    tally.throw_if_failed();
    return 0;
}

// The help lists the script's steps and how the options work together, so a change to the parser,
// to declare or to run_script() has to be followed here. Its first string is the command's name,
// the second its usage line.
const host::cli::CommandOf<RunOptions> kRunCommand = {
    "run",
    "(FILE... | --panel PANEL.CFG [PANEL OPTIONS]) SCRIPT [--model] [--world FILE|demo [--route FILE]] [--track FILE.csv]\n"
    "    [--changes] [--expect SAVED] [--report (junit|json) FILE] [--audit] [--audit-json FILE] [--bitmaps DIR]",
    "Plays SCRIPT, one step a line, printing after every frame each element's text, icon\n"
    "image and hidden bit, and every key event and sound as it happens:\n"
    "  set TOKEN VALUE   bcd TOKEN HEX   frame [N]   click X Y   hold X Y [for N]\n"
    "  press X Y         release         tick T      advance N   render OUT.png   draw\n"
    "  ramp VAR FROM TO TICKS   hold-value VAR VALUE TICKS   # comment\n"
    "  expect GAUGE ELEMENT VALUE   expect key EVENT   expect no-key\n"
    "  expect var VAR VALUE   expect bcd VAR HEX\n"
    "(a word with blanks or '#' goes in double quotes, \\\" and \\\\ inside them; VAR and EVENT\n"
    "are a number or a name of frame/sim_ids.h.)\n"
    "(render runs one frame and writes it as a PNG; press holds the button down until\n"
    "release: after each frame it repeats where the area asks, 8 frames after the press,\n"
    "then every 3, as the live panel's held button does; hold X Y for N is such a press\n"
    "held for N frames, then let go; draw draws the gauge again without\n"
    "an update, as the live panel does right after a click.) With several FILEs, or with\n"
    "--panel, pointer and draw steps name their gauge line first (click gauge01 400 120):\n"
    "several FILEs are gauge00, gauge01, ... in the order given, each in its own pixels; on\n"
    "a panel the point is in window pixels. Every other step reaches all gauges.\n"
    "--model puts the live panel's simulator model behind the gauges: the key events they send\n"
    "change it (a knob tunes a radio) and its values reach every gauge before each frame and\n"
    "draw, where a script's set, tick or advance does not set them itself.\n"
    "--world FILE|demo puts a navigation world behind the model (and so implies --model):\n"
    "an aircraft flies through it, a tick of the model's clock a tick of flight (advance N\n"
    "flies N ticks), and before each frame the radios answer from it: NAV and ADF signals,\n"
    "bearings, CDIs from the OBS courses (set 9001/9002 DEGREES), DME distance and speed,\n"
    "minutes, heading and ground speed, given to the gauges as the model's values are (a\n"
    "recorded live session writes them as set lines). --route FILE flies a\n"
    "route (IDENT|LAT,LON [FT] [KT] a line); --track FILE follows a recorded flight track\n"
    "(CSV time,lat,lon[,alt]). docs/world.md tells the formats.\n"
    "--changes prints the first frame whole, and after it, under each frame or draw line,\n"
    "only the element lines that differ from what the element said last (an element shown\n"
    "again as \"#N  static image (X,Y) visible\"); every other line as always.\n"
    "--expect SAVED compares the output with a saved one instead of printing it: exit 1\n"
    "and one line naming the first differing frame, element and both values, or one line\n"
    "saying it matches; with --changes it compares the cut output.\n"
    "expect checks, without printing: what an element shows (GAUGE a gauge line, or the\n"
    "gauge's own name; ELEMENT #N or the name of the variable it shows; VALUE its text, its\n"
    "image number, a slider's X or X,Y, or hidden/shown), a key event the step before sent\n"
    "(no-key: none), a variable's value. A failed expect is one line FILE:LINE: what was\n"
    "expected and got; the run goes on, and exits 1 at the end if one failed.\n"
    "ramp sets VAR to FROM, then each of the next TICKS frames to FROM + (TO - FROM) * k / TICKS\n"
    "before the k-th; hold-value sets VAR to VALUE for the next TICKS frames, then back to\n"
    "what it was. --track FILE.csv whose header names variables (not time,lat,lon): a row\n"
    "for each frame, fed before it (an empty cell leaves that variable alone).\n"
    "--report junit FILE or --report json FILE writes each expect (and --expect's\n"
    "comparison) as a test case for CI.\n"
    "--audit prints instead who did what each frame: which service code, element or mouse area\n"
    "looked up which variable and sent which key event and sound, frames that repeat the one\n"
    "before as one line, then a summary with the flags flood, burst, unknown-token,\n"
    "declared-unused, looked-up-undeclared and text-overflow; --audit-json FILE writes the\n"
    "same as JSON (docs/audit.md).\n",
    declare, run_script};

host::cli::Command run_command() { return host::cli::command(kRunCommand); }

}  // namespace gaugehost
