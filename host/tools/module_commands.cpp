#include "host/tools/module_commands.h"

namespace gaugehost {
namespace {

using Kind = Options::Command;

// The step options of render, in the order the help lists them.
struct StepOption {
    const char* name;
    const char* form;
    const char* description;
};
constexpr StepOption kStepOptions[] = {
    {"--set", "TOKEN=VALUE", "host variable TOKEN := VALUE (a 64-bit float)"},
    {"--bcd", "TOKEN=HEXWORD", "host variable TOKEN := a BCD word, e.g. 1850 for 118.50"},
    {"--frames", "N", "run N frames"},
    {"--tick", "T", "tick counter (token 1) := T"},
    {"--advance", "N", "tick counter += N, then one frame"},
    {"--click", "X,Y", "left click at pixel (X, Y) of the gauge"},
    {"--hold", "X,Y", "button held at (X, Y); repeats only on repeating areas"},
};

// "A=B" split at the first `sep`.
std::pair<std::string, std::string> split_pair(const std::string& text, char sep, const std::string& option,
                                               const std::string& form) {
    auto at = text.find(sep);
    if (at == std::string::npos) throw UsageError(option + " takes " + form + ", not '" + text + "'");
    return {text.substr(0, at), text.substr(at + 1)};
}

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
    if (option == "--advance") return {.kind = Step::Kind::advance, .value = parse_number(value, "--advance")};
    auto [x, y] = split_pair(value, ',', option, "X,Y");
    return {.kind = option == "--click" ? Step::Kind::click : Step::Kind::hold,
            .x = parse_coordinate(x, option + " x"), .y = parse_coordinate(y, option + " y")};
}

struct CommandText {
    Kind kind;
    const char* name;
    const char* synopsis;
    const char* description;
};
constexpr CommandText kCommands[] = {
    {Kind::info, "info", "FILE [--bitmaps DIR]",
     "Prints the module's records: module id and version, the gauge header, the element\n"
     "chain (kind, position, bitmap, text box, colour, font, sources, scales), the mouse\n"
     "areas, the host variables the gauge refreshes at pre-update, and its bitmaps.\n"},
    {Kind::render, "render", "FILE -o OUT.png [STEP OPTIONS...] [--bitmaps DIR]",
     "Installs the gauge (service codes 0 to 5), runs the step options in the order given,\n"
     "then one frame, and writes that frame as a PNG. Tokens may be decimal or 0x-hex.\n"
     "Nothing is set unless asked: the gauges switch off whenever the supply variable 773\n"
     "reads 0, so set it (--set 773=1) to power one.\n"},
    {Kind::run, "run", "FILE SCRIPT [--bitmaps DIR]",
     "Plays SCRIPT, one step a line, printing after every frame each element's text, icon\n"
     "image and hidden bit, and every key event and sound as it happens:\n"
     "  set TOKEN VALUE   bcd TOKEN HEX   frame [N]   click X Y   hold X Y\n"
     "  tick T            advance N       render OUT.png          # comment\n"
     "(render runs one frame and writes it as a PNG.)\n"},
    {Kind::bitmap, "bitmap", "FILE ID -o OUT.png [--bitmaps DIR]",
     "Writes one of the module's bitmaps, by resource id (decimal or 0x-hex), as a PNG,\n"
     "e.g. the faceplate: gaugehost bitmap dist/Brevanolis.gau 0x3000 -o faceplate.png\n"},
};

// Declares one command's options on `app`; `o` holds what they say once `app` parsed.
void declare(CLI::App& app, Kind kind, const std::shared_ptr<Options>& o) {
    app.add_option("FILE", o->module, "the module")->required();
    if (kind == Kind::run) app.add_option("SCRIPT", o->script, "the script")->required();
    auto id = std::make_shared<std::string>();
    if (kind == Kind::bitmap) app.add_option("ID", *id, "the bitmap's resource id")->required();
    if (kind == Kind::render || kind == Kind::bitmap)
        app.add_option("-o,--output", o->output, "where the PNG goes")->required()->type_name("OUT.png");
    if (kind == Kind::render)
        for (const StepOption& s : kStepOptions)
            app.add_option(s.name)->description(s.description)->type_name(s.form)->expected(1)->take_all();
    app.add_option("--bitmaps", o->bitmap_dir,
                   "bitmaps the module lacks, as DIR/<lower-case hex id>.bmp (e.g. 3000.bmp)")
        ->type_name("DIR");
    app.callback([&app, kind, o, id] {
        o->command = kind;
        if (kind == Kind::bitmap) {
            o->bitmap_id = parse_token(*id, "bitmap id");
            o->bitmap_id_text = *id;
        }
        if (kind == Kind::render)
            for (const host::cli::Occurrence& given : host::cli::options_in_order(app))
                if (given.option->nonpositional() && given.option->get_name() != "--bitmaps" &&
                    given.option->get_name() != "--output")
                    o->steps.push_back(step_of(given.option->get_name(), given.value));
    });
}

std::vector<host::cli::Command> commands_into(const std::shared_ptr<Options>& o, RunOptions run) {
    std::vector<host::cli::Command> commands;
    for (const CommandText& c : kCommands) {
        Kind kind = c.kind;
        commands.push_back({c.name, c.synopsis, c.description, [kind, o, run](CLI::App& app) -> host::cli::Run {
                                declare(app, kind, o);
                                return [o, run](std::ostream& out, std::ostream& err) { return run(*o, out, err); };
                            }});
    }
    return commands;
}

}  // namespace

std::vector<host::cli::Command> module_commands(RunOptions run) {
    return commands_into(std::make_shared<Options>(), std::move(run));
}

host::cli::Program gaugehost_program() {
    return {"gaugehost",
            "gaugehost - loads a panel gauge module, runs it as the simulator's panel host would,\n"
            "prints what it shows and draws its pictures.",
            R"(FILE is a module: a .gau (the real 32-bit module, run under emulation) or a .so (a native
build of the same source, e.g. build/native/modules/Brevanolis.so). A .so has no bitmap
resources; --bitmaps DIR supplies them as DIR/<id>.bmp (lower-case hex id, e.g. 3000.bmp),
as the art generator writes them. Bitmaps the module carries itself come first.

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

exit codes: 0 done, 1 the module or a file failed (one line on stderr), 2 bad command line
or script line (one line on stderr; script errors give SCRIPT:LINE).
)"};
}

Options parse_args(const std::vector<std::string>& args) {
    auto o = std::make_shared<Options>();
    host::cli::Parsed parsed = host::cli::parse_command_line(
        gaugehost_program(), commands_into(o, [](const Options&, std::ostream&, std::ostream&) { return 0; }), args);
    if (parsed.help) return Options{};
    return *o;
}

}  // namespace gaugehost
