/*
 * Turns the command line of the module commands into one Options object and hands that to the
 * function that does the work. Two tables, one of commands and one of step options, drive both the
 * help text and the parsing. command_into picks a command's row, and its lambda calls declare,
 * which binds the options to a shared Options and registers a callback. Once the parser has filled
 * the fields, that callback converts the raw strings, collects the steps in order and refuses
 * combinations that don't fit. The returned run function reads the same Options, so it may be
 * called only after the callback has passed.
 */
#include "host/tools/module_commands.h"

#include <stdexcept>

#include "host/cli/panel_options.h"
#include "host/inspect/module_checks.h"
#include "host/tools/build_info.h"

namespace gaugehost {
namespace {

using Kind = Options::Command;

// The step options of render, in the order the help lists them.
struct StepOption {
    const char* name;
    const char* form;
    const char* description;
};
// Both the declarations on the parser and is_step_option read this table, so a new row is accepted
// on the command line at once. It needs its own branch in step_of as well: an option that no
// branch there names is parsed as a pointer position.
constexpr StepOption kStepOptions[] = {
    {"--set", "TOKEN=VALUE", "host variable TOKEN := VALUE (a 64-bit float)"},
    {"--bcd", "TOKEN=HEXWORD", "host variable TOKEN := a BCD word, e.g. 1850 for 118.50"},
    {"--frames", "N", "run N frames"},
    {"--tick", "T", "tick counter (token 1) := T"},
    {"--advance", "N", "tick counter += N, then one frame"},
    {"--click", "[GAUGE:]X,Y", "left click at pixel (X, Y) of the gauge; on a panel, of the window, given to GAUGE"},
    {"--hold", "[GAUGE:]X,Y", "button held at (X, Y); repeats only on repeating areas"},
};

// "A=B" split at the first `sep`.
std::pair<std::string, std::string> split_pair(const std::string& text, char sep, const std::string& option,
                                               const std::string& form) {
    // Only the first separator counts, so "23=18=50" gives "23" and "18=50". Either half may come
    // back empty, as with "773=", and it is left to the parser of that half to judge it. Only a
    // missing separator is refused here.
    auto at = text.find(sep);
    if (at == std::string::npos) throw UsageError(option + " takes " + form + ", not '" + text + "'");
    return {text.substr(0, at), text.substr(at + 1)};
}

// Converts one option and its text to a Step, filling just the fields its kind uses and leaving
// the others at their defaults. "--bcd 23=1850" becomes kind bcd with token 23 and the word
// 0x1850, since the right side is read as hex. The two pointer options have no branch of their own
// and fall through to the end.
Step step_of(const std::string& option, const std::string& value) {
    if (option == "--set") {
        auto [token, number] = split_pair(value, '=', option, "TOKEN=VALUE");
        return {.kind = Step::Kind::set, .token = parse_token(token, "--set token"),
                .value = parse_number(number, "--set value")};
    }
    if (option == "--bcd") {
        auto [token, word] = split_pair(value, '=', option, "TOKEN=HEXWORD");
        return {.kind = Step::Kind::bcd, .token = parse_token(token, "--bcd token"),
                .word = parse_hex_word(word, "--bcd word")};
    }
    if (option == "--frames") return {.kind = Step::Kind::frame, .count = parse_count(value, "--frames")};
    if (option == "--tick") return {.kind = Step::Kind::tick, .value = parse_number(value, "--tick")};
    // The amount is read as a number and stored in `value`, like the tick it is added to, while
    // --frames stores a whole count in `count`.
    if (option == "--advance") return {.kind = Step::Kind::advance, .value = parse_number(value, "--advance")};
    // On a panel: GAUGE:X,Y, e.g. gauge01:370,340.
    std::string gauge, point = value;
    // The gauge name is optional. "gauge01:370,340" gives the gauge gauge01 and the point
    // "370,340", while "370,340" leaves `gauge` empty and `point` as the whole value. The name has
    // to come off first, or it would end up in the x coordinate when the point is split at its
    // comma.
    if (auto colon = value.find(':'); colon != std::string::npos) {
        gauge = parse_gauge_line_name(value.substr(0, colon), option + " gauge");
        point = value.substr(colon + 1);
    }
    auto [x, y] = split_pair(point, ',', option, "[GAUGE:]X,Y");
    // Whatever is not --click becomes a hold, which holds because the options handled above have
    // all returned by now.
    return {.kind = option == "--click" ? Step::Kind::click : Step::Kind::hold,
            .x = parse_coordinate(x, option + " x"), .y = parse_coordinate(y, option + " y"), .gauge = gauge};
}

// Names are compared with their leading dashes, as the table spells them. The callback uses this
// to pick the steps out of all the options given.
bool is_step_option(const std::string& name) {
    for (const StepOption& s : kStepOptions)
        if (name == s.name) return true;
    return false;
}

// The initialisers have no names, so their order has to match the one PanelOptions expects.
// Swapping two of the same type, such as the panel and gauges paths, would still compile.
host::cli::PanelOptions panel_options(Options& o) {
    return {o.panel, o.window, o.all_windows, o.gauges_dir, o.strict, o.resolution, o.night};
}

const char* const kFileRequired = "FILE is required (or --panel PANEL.CFG)";

// One module, or a panel.cfg window: which positionals and options fit.
void check_panel_arguments(Options& o, Kind kind) {
    // The parser collects run's positionals in one list because the script can only be told from
    // the modules by being last. "A.gau B.gau s.txt" gives the script s.txt and leaves A.gau and
    // B.gau in run_paths. From here on run_paths holds modules only, and the tests below depend on
    // that.
    if (kind == Kind::run) {
        // FILE... SCRIPT: the last is the script; with --panel it is the only one.
        if (!o.run_paths.empty()) {
            o.script = o.run_paths.back();
            o.run_paths.pop_back();
        }
        // One module goes to `module` and several go to `modules`, never both, so code that runs
        // the command can tell a single gauge from a set by which field is filled.
        if (o.run_paths.size() == 1) o.module = o.run_paths[0];
        if (o.run_paths.size() > 1) o.modules = o.run_paths;
        // With a single positional and no --panel, that path has already been taken as the script.
        // "run A.gau" therefore reports a missing SCRIPT, and only a bare "run" reports the
        // missing FILE.
        if (o.panel.empty() && o.run_paths.empty())
            throw UsageError(o.script.empty() ? kFileRequired : "SCRIPT is required");
        // With --panel no module is needed, so a command line without positionals passes the test
        // above and is caught here.
        if (o.script.empty()) throw UsageError("SCRIPT is required");
        host::cli::check_panel_options(panel_options(o),
                                       {.modules = !o.run_paths.empty(),
                                        .bitmaps = !o.bitmap_dir.empty(),
                                        .modules_with_panel = "run --panel takes a script, not a module"});
        return;
    }
    host::cli::check_panel_options(panel_options(o),
                                   {.modules = !o.module.empty(),
                                    .bitmaps = !o.bitmap_dir.empty(),
                                    .modules_with_panel = "render takes a module FILE or --panel, not both"});
    // The parser doesn't require FILE for render, because --panel can stand in for it. The case
    // where neither is given has to be refused here.
    if (o.panel.empty() && o.module.empty()) throw UsageError(kFileRequired);
    // With --window all the same steps are played on each window, and a gauge line name belongs to
    // one window. A pointer step without a name passes this test. The loop reads o.steps, so the
    // steps must have been collected before this function is called.
    if (o.all_windows)
        for (const Step& s : o.steps)
            if (!s.gauge.empty())
                throw UsageError("--window all: --click and --hold name one window's gauge line");
}

struct CommandText {
    Kind kind;
    const char* name;
    const char* synopsis;
    const char* description;
};
// One row for each command: module_command looks its row up by kind and parse_args declares them
// all. Kind::help has no row, so asking for it ends in the logic_error of command_into. The
// @SYSTEM_DLLS@ marker is not meant for the reader; described() swaps it for the DLL names before
// the text is used.
constexpr CommandText kCommands[] = {
    {Kind::info, "info", "(FILE [--check] [--bitmaps DIR] | --panel PANEL.CFG [--gauges DIR])",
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
     "failure.\n"
     "With --panel, lists the panel.cfg's windows (size, background, each gauge line with its\n"
     "place, module file or placeholder and parameter, the window's problems) and its\n"
     "virtual-cockpit sections with their textures.\n"},
    {Kind::render, "render",
     "(FILE | --panel PANEL.CFG [PANEL OPTIONS]) (-o OUT.png | --expect SAVED.png [--diff DIFF.png]) [STEP OPTIONS...] [--bitmaps DIR]",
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
     "--panel the whole window is compared; --window all takes -o only.\n"},
    {Kind::run, "run",
     "(FILE... | --panel PANEL.CFG [PANEL OPTIONS]) SCRIPT [--model] [--changes] [--expect SAVED] [--bitmaps DIR]",
     "Plays SCRIPT, one step a line, printing after every frame each element's text, icon\n"
     "image and hidden bit, and every key event and sound as it happens:\n"
     "  set TOKEN VALUE   bcd TOKEN HEX   frame [N]   click X Y   hold X Y\n"
     "  press X Y         release         tick T      advance N   render OUT.png   draw\n"
     "  # comment\n"
     "(render runs one frame and writes it as a PNG; press holds the button down until\n"
     "release: after each frame it repeats where the area asks, 8 frames after the press,\n"
     "then every 3, as the live panel's held button does; draw draws the gauge again without\n"
     "an update, as the live panel does right after a click.) With several FILEs, or with\n"
     "--panel, pointer and draw steps name their gauge line first (click gauge01 400 120):\n"
     "several FILEs are gauge00, gauge01, ... in the order given, each in its own pixels; on\n"
     "a panel the point is in window pixels. Every other step reaches all gauges.\n"
     "--model puts the live panel's simulator model behind the gauges: the key events they send\n"
     "change it (a knob tunes a radio) and its values reach every gauge before each frame and\n"
     "draw, where a script's set, tick or advance does not set them itself.\n"
     "--changes prints the first frame whole, and after it, under each frame or draw line,\n"
     "only the element lines that differ from what the element said last (an element shown\n"
     "again as \"#N  static image (X,Y) visible\"); every other line as always.\n"
     "--expect SAVED compares the output with a saved one instead of printing it: exit 1\n"
     "and one line naming the first differing frame, element and both values, or one line\n"
     "saying it matches; with --changes it compares the cut output.\n"},
    {Kind::bitmap, "bitmap", "FILE ID -o OUT.png [--bitmaps DIR]",
     "Writes one of the module's bitmaps, by resource id (decimal or 0x-hex), as a PNG,\n"
     "e.g. the faceplate: gaugehost bitmap dist/Brevanolis.gau 0x3000 -o faceplate.png\n"},
};

// Declares one command's options on `app`; `o` holds what they say once `app` parsed.
void declare(CLI::App& app, Kind kind, const std::shared_ptr<Options>& o) {
    bool panel_kind = kind == Kind::render || kind == Kind::run;
    // For run, FILE and SCRIPT share one list that check_panel_arguments splits later. In the
    // other branch the parser itself insists on FILE only for bitmap, since render and info also
    // accept --panel and the callback checks them.
    if (kind == Kind::run)
        app.add_option("FILE", o->run_paths, "the module or modules (none with --panel), then SCRIPT")
            ->type_name("FILE... SCRIPT");
    else
        app.add_option("FILE", o->module, "the module")->required(!panel_kind && kind != Kind::info);
    if (panel_kind) host::cli::declare_panel_options(app, panel_options(*o), "draw", kind == Kind::render);
    if (kind == Kind::info) {
        app.add_option("--panel", o->panel, "a panel.cfg: list its windows")->type_name("PANEL.CFG");
        app.add_option("--gauges", o->gauges_dir,
                       "with --panel: the Module.gau files (default: `gauges` beside the panel folder)")
            ->type_name("DIR");
    }
    if (kind == Kind::run) {
        app.add_option("--expect", o->expect, "compare the output with this saved one")->type_name("SAVED");
        app.add_flag("--model", o->model,
                     "the live panel's simulator model behind the gauges: key events change it, its values reach them");
    }
    if (kind == Kind::run)
        app.add_flag("--changes", o->changes, "after the first frame, only the element lines that changed");
    if (kind == Kind::info) app.add_flag("--check", o->check, "only the module checks; exit 1 if one fails");
    // The parser writes ID here as text, and the callback converts it later. Both happen after
    // this function has returned, so the string lives in a shared_ptr that the callback holds; a
    // plain local would be gone by then.
    auto id = std::make_shared<std::string>();
    if (kind == Kind::bitmap) app.add_option("ID", *id, "the bitmap's resource id")->required();
    // Only bitmap must have -o. Render can do without it when --expect is given, a rule between
    // two options that the callback checks.
    if (kind == Kind::render || kind == Kind::bitmap)
        app.add_option("-o,--output", o->output, "where the PNG goes")->required(kind == Kind::bitmap)->type_name("OUT.png");
    if (kind == Kind::render) {
        app.add_option("--expect", o->expect_picture, "compare the picture with this saved one")->type_name("SAVED.png");
        app.add_option("--diff", o->diff_output, "with --expect: where the pictures differ, as a PNG")->type_name("DIFF.png");
    }
    // No variable is bound to these options, because separate variables would lose the order
    // between different options. Each occurrence takes one value, and take_all keeps repeated
    // ones, so "--set 773=1 --set 81=90" yields two steps rather than the last one only.
    if (kind == Kind::render)
        for (const StepOption& s : kStepOptions)
            app.add_option(s.name)->description(s.description)->type_name(s.form)->expected(1)->take_all();
    app.add_option("--bitmaps", o->bitmap_dir,
                   "bitmaps the module lacks, as DIR/<lower-case hex id>.bmp (e.g. 3000.bmp)")
        ->type_name("DIR");
    // This runs when the parser has finished with `app`, so every bound field holds its final
    // value. The shared pointers are captured by copy and keep Options and the ID text alive;
    // `app` is captured by reference and must still exist when the callback runs. The first rule
    // that is broken throws, so the order of the checks decides which message the user sees.
    app.callback([&app, kind, panel_kind, o, id] {
        o->command = kind;
        if (kind == Kind::bitmap) {
            o->bitmap_id = parse_token(*id, "bitmap id");
            o->bitmap_id_text = *id;
        }
        // Walks the options as they were typed and keeps the step options only. "--set 773=1
        // --frames 1 --click 370,340" becomes a set, a frame and a click in that order, and a
        // change of order would change the picture. Options such as -o or --bitmaps in between are
        // skipped.
        if (kind == Kind::render)
            for (const host::cli::Occurrence& given : host::cli::options_in_order(app))
                if (is_step_option(given.option->get_name()))
                    o->steps.push_back(step_of(given.option->get_name(), given.value));
        if (panel_kind) check_panel_arguments(*o, kind);
        // Either result will do and both together are allowed. Since --window all refuses --expect
        // further down, a render of all windows that gets through these checks has an output path
        // to number.
        if (kind == Kind::render && o->output.empty() && o->expect_picture.empty())
            throw UsageError("render needs -o OUT.png or --expect SAVED.png");
        // This also keeps --diff away from --window all: without --expect it stops here, and with
        // --expect the next check refuses it.
        if (kind == Kind::render && !o->diff_output.empty() && o->expect_picture.empty())
            throw UsageError("--diff needs --expect SAVED.png to compare with");
        if (kind == Kind::render && o->all_windows && !o->expect_picture.empty())
            throw UsageError("--window all writes one picture a window: --expect compares one window");
        // Tested before the general panel check, so that --check with --panel gets a message about
        // --check itself.
        if (kind == Kind::info && o->check && !o->panel.empty())
            throw UsageError("info --check checks a module FILE, not --panel");
        // Info declares only --panel and --gauges of the panel options, so the other fields passed
        // on here still have their defaults. It needs exactly one source: a FILE and --panel
        // together are refused with info's own wording, and neither of them is refused just below.
        if (kind == Kind::info) {
            host::cli::check_panel_options(panel_options(*o),
                                           {.modules = !o->module.empty(),
                                            .bitmaps = !o->bitmap_dir.empty(),
                                            .modules_with_panel = "info takes a module FILE or --panel, not both"});
            if (o->panel.empty() && o->module.empty()) throw UsageError(kFileRequired);
        }
    });
}

// A description with the DLLs a module may import named from their one list.
std::string described(std::string text) {
    // Only the first marker is replaced, so a description can use it once. A text without it comes
    // back unchanged.
    const std::string_view marker = "@SYSTEM_DLLS@";
    if (std::size_t at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), host::inspect::system_dll_names());
    return text;
}

// Builds the Command for one kind. Its lambda declares the options on `app` and returns the
// function that will run the command; both hold the same `o`, which is how the parsed values get
// from one to the other. Steps are appended to `o` and never cleared, so one Options should serve
// one parse.
host::cli::Command command_into(const std::shared_ptr<Options>& o, Kind kind, RunOptions run) {
    for (const CommandText& c : kCommands)
        if (c.kind == kind)
            return {c.name, c.synopsis, described(c.description), [kind, o, run](CLI::App& app) -> host::cli::Run {
                        declare(app, kind, o);
                        return [o, run](std::ostream& out, std::ostream& err) { return run(*o, out, err); };
                    }};
    throw std::logic_error("no such module command");
}

}  // namespace

// Each call makes a fresh Options, so commands built this way share no values with each other.
host::cli::Command module_command(Options::Command kind, RunOptions run) {
    return command_into(std::make_shared<Options>(), kind, std::move(run));
}

// The long help is a raw string, so the backslashes in Avionics\Radios and at the line ends of the
// examples print as they stand. A closing parenthesis directly followed by a double quote would
// end it early, so the text must not contain that pair.
host::cli::Program gaugehost_program() {
    return {"gaugehost",
            "gaugehost - loads a panel gauge module, runs it as the simulator's panel host would,\n"
            "prints what it shows and draws its pictures.",
            R"(FILE is a module: a .gau (the real 32-bit module, run under emulation) or a .so (a native
build of the same source, e.g. build/release/modules/Brevanolis.so). A .so has no bitmap
resources; --bitmaps DIR supplies them as DIR/<id>.bmp (lower-case hex id, e.g. 3000.bmp),
as the art generator writes them. Bitmaps the module carries itself come first.

PANEL.CFG is an aircraft's panel.cfg: [WindowNN] sections with size_mm=W[,H], file=BMP (in
the panel folder; file_1024= and file_1024_night= with --resolution 1024 and --night),
background_color=R,G,B, position=, visible=, ident= and
gaugeNN=Module!Gauge, x, y[, w[, h[, parameter]]] (one size alone keeps the aspect ratio, an
empty field is not given). Each module is GAUGES/Module.gau, or GAUGES/Module.so (a native
build) with its bitmaps in GAUGES/Module/<id>.bmp, then the same in the panel folder; a
module may sit in a folder (Avionics\Radios!Nav1). GAUGES is --gauges DIR, by default the
`gauges` folder beside the panel folder as in the simulator. Paths that leave their folder,
or are absolute, are refused. Only the drawn window's problems are reported, each as
PANEL.CFG:LINE on stderr, errors first, then warnings; the other windows' are one summary
line. A window with errors is not drawn (exit 2); --strict treats warnings as errors.

examples:
  gaugehost info dist/Brevanolis.gau
  gaugehost render dist/Brevanolis.gau -o on.png --set 773=1 --frames 1 --click 370,340 \
      --bcd 23=1850 --bcd 617=2190 --set 81=90
  gaugehost render dist/TESMORA.gau -o test.png --set 773=1 --tick 100 --frames 1 \
      --click 380,157 --advance 25
  gaugehost run dist/Brevanolis.gau session.txt    with session.txt holding e.g.
      set 773 1
      frame
      click 370 340      # ON
      bcd 23 1850        # COM1 active 118.50
      render on.png
  gaugehost render --panel docs/panel.cfg --gauges dist -o panel.png --set 773=1 \
      --frames 1 --click gauge00:370,340
  gaugehost run --panel docs/panel.cfg --gauges dist docs/panel-session.txt > saved.txt
  gaugehost run --panel docs/panel.cfg --gauges dist docs/panel-session.txt --expect saved.txt

exit codes: 0 done (or the output or picture matches --expect), 1 the module or a file
failed, or the output or picture differs from --expect (one line on stderr), 2 bad command
line or script line (one line on stderr; SCRIPT:LINE), or a panel.cfg window with errors,
not drawn (a line for each error and warning, PANEL.CFG:LINE, then one line saying so).
)",
            version_text()};
}

Options parse_args(const std::vector<std::string>& args) {
    auto o = std::make_shared<Options>();
    RunOptions nothing = [](const Options&, std::ostream&, std::ostream&) { return 0; };
    std::vector<host::cli::Command> commands;
    for (const CommandText& c : kCommands) commands.push_back(command_into(o, c.kind, nothing));
    host::cli::Parsed parsed = host::cli::parse_command_line(gaugehost_program(), commands, args);
    // Help gives back a fresh Options, whose command is Kind::help by default, instead of whatever
    // the parse may have left in the shared one.
    if (parsed.help) return Options{};
    return *o;
}

}  // namespace gaugehost
