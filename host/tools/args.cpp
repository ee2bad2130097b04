/*
 * Turns the words of a command line into one Options value and holds the help text. The first word
 * picks the command. The rest are walked once from left to right: an option may take the word
 * after it as its value, and words that are not options are collected as positional ones. Step
 * options are appended to a single list as they are met, so their order is kept. The positional
 * words are counted and the output path checked only after the walk, because options may stand
 * before, between or after them. Unknown words, wrong counts and absent values end in a
 * UsageError.
 */
#include "host/tools/args.h"

namespace gaugehost {
namespace {

// "A=B" split at the first '='.
std::pair<std::string, std::string> split_pair(const std::string& text, char sep, const std::string& option,
                                               const std::string& form) {
    // Only the first separator counts: "23=1=5" gives "23" and "1=5". Either half may be empty, as
    // in "=5", and is passed on as it is, so judging the halves is left to the callers' parsers.
    auto at = text.find(sep);
    if (at == std::string::npos) throw UsageError(option + " takes " + form + ", not '" + text + "'");
    return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace

Options parse_args(const std::vector<std::string>& args) {
    Options o;
    // This check also makes the read of args[0] below valid.
    if (args.empty()) throw UsageError("no command given (try: gaugehost help)");
    const std::string& command = args[0];
    // Help returns before any other word is looked at, so whatever follows it is accepted.
    if (command == "help" || command == "--help" || command == "-h") {
        o.command = Options::Command::help;
        return o;
    }
    // Past this chain the command is info, render, run or bitmap, and it stays so unless a later
    // --help turns it back to help.
    if (command == "info") o.command = Options::Command::info;
    else if (command == "render") o.command = Options::Command::render;
    else if (command == "run") o.command = Options::Command::run;
    else if (command == "bitmap") o.command = Options::Command::bitmap;
    else throw UsageError("unknown command '" + command + "' (info, render, run, bitmap, serve, bench, help)");

    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next word and moves i onto it, so the loop's own ++i then steps past it. The
        // word is taken whatever it looks like: "--tick -5" yields "-5" and is not read as an
        // option. `a` stays bound to the option's own word, so messages can still name the option
        // after i has moved.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // These two flags tie options to commands. An option of another command matches no branch
        // and ends as unknown: "info x.gau -o y.png" is refused at "-o".
        bool render = o.command == Options::Command::render;
        bool writes_png = render || o.command == Options::Command::bitmap;
        // Wins over everything to its right, but an error further left has already been thrown.
        // After an option that takes a value, "--help" is that value.
        if (a == "--help" || a == "-h") {
            o.command = Options::Command::help;
            return o;
        } else if (a == "--bitmaps") {
            // A second --bitmaps replaces the first, and -o behaves the same way; the step options
            // add up instead.
            o.bitmap_dir = value();
        } else if (writes_png && (a == "-o" || a == "--output")) {
            o.output = value();
        } else if (render && a == "--set") {
            // "773=1" becomes a step with token 773 and value 1. The label passed to each parser
            // names the half it is given.
            auto [token, number] = split_pair(value(), '=', a, "TOKEN=VALUE");
            o.steps.push_back(Step{.kind = Step::Kind::set, .token = parse_token(token, "--set token"),
                                   .value = parse_number(number, "--set value")});
        } else if (render && a == "--bcd") {
            // Here the right half goes to the hex parser, not to the number parser that --set
            // uses: in "23=1850" the digits are those of the BCD word, 0x1850, not the decimal
            // number 1850.
            auto [token, word] = split_pair(value(), '=', a, "TOKEN=HEXWORD");
            o.steps.push_back(Step{.kind = Step::Kind::bcd, .token = parse_token(token, "--bcd token"),
                                   .word = parse_hex_word(word, "--bcd word")});
        } else if (render && a == "--frames") {
            // "--frames 3" adds one step with a count of 3, not three steps.
            o.steps.push_back(Step{.kind = Step::Kind::frame, .count = parse_count(value(), "--frames")});
        } else if (render && a == "--tick") {
            o.steps.push_back(Step{.kind = Step::Kind::tick, .value = parse_number(value(), "--tick")});
        } else if (render && a == "--advance") {
            o.steps.push_back(Step{.kind = Step::Kind::advance, .value = parse_number(value(), "--advance")});
        } else if (render && (a == "--click" || a == "--hold")) {
            // The same splitter with a comma: "370,340" gives x 370 and y 340. Click and hold
            // differ only in the kind of step they add.
            auto [x, y] = split_pair(value(), ',', a, "X,Y");
            o.steps.push_back(Step{.kind = a == "--click" ? Step::Kind::click : Step::Kind::hold,
                                   .x = parse_coordinate(x, a + " x"), .y = parse_coordinate(y, a + " y")});
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this test and counts as a positional word. A word such
            // as "-5" outside an option's value is refused here.
            throw UsageError("unknown option '" + a + "' for " + command);
        } else {
            positional.push_back(a);
        }
    }

    bool two = o.command == Options::Command::run || o.command == Options::Command::bitmap;
    std::size_t wanted = two ? 2 : 1;
    const char* shape = o.command == Options::Command::run ? "FILE SCRIPT" : two ? "FILE ID" : "one FILE";
    // Too many words are refused as well as too few. The count must be checked before
    // positional[0] and positional[1] are read below.
    if (positional.size() != wanted)
        throw UsageError(command + " takes " + shape + ", got " + std::to_string(positional.size()) +
                         " arguments");
    o.module = positional[0];
    if (o.command == Options::Command::run) o.script = positional[1];
    // The id can be parsed only now, since its place among the positional words is known once they
    // have all been collected.
    if (o.command == Options::Command::bitmap) o.bitmap_id = parse_token(positional[1], "bitmap id");
    // Options may come in any order, so a lack of -o shows only after the whole walk.
    if ((o.command == Options::Command::render || o.command == Options::Command::bitmap) && o.output.empty())
        throw UsageError(command + " needs -o OUT.png");
    return o;
}

// One raw string, printed with the spacing and line breaks typed here. Nothing ties it to
// parse_args, so a changed option or command has to be changed in both.
std::string usage_text() {
    return R"(gaugehost - loads a panel gauge module, runs it as the simulator's panel host would,
prints what it shows and draws its pictures.

usage:
  gaugehost info   FILE [--bitmaps DIR]
  gaugehost render FILE -o OUT.png [STEP OPTIONS...] [--bitmaps DIR]
  gaugehost run    FILE SCRIPT [--bitmaps DIR]
  gaugehost bitmap FILE ID -o OUT.png [--bitmaps DIR]
  gaugehost bench  FILE.gau... [--native DIR] [--frames N]   (see gaugehost bench --help)
  gaugehost serve  FILES...      (a live panel in the browser; see gaugehost serve --help)
  gaugehost help

FILE is a module: a .gau (the real 32-bit module, run under emulation) or a .so (a native
build of the same source, e.g. build/native/modules/Brevanolis.so). A .so has no bitmap
resources; --bitmaps DIR supplies them as DIR/<id>.bmp (lower-case hex id, e.g. 3000.bmp),
as the art generator writes them. Bitmaps the module carries itself come first.

info     prints the module's records: module id and version, the gauge header, the element
         chain (kind, position, bitmap, text box, colour, font, sources, scales), the mouse
         areas, the host variables the gauge refreshes at pre-update, and its bitmaps.

render   installs the gauge (service codes 0 to 5), runs the step options in the order
         given, then one frame, and writes that frame as a PNG. Step options:
           --set TOKEN=VALUE     host variable TOKEN := VALUE (a 64-bit float)
           --bcd TOKEN=HEXWORD   host variable TOKEN := a BCD word, e.g. 1850 for 118.50
           --frames N            run N frames
           --tick T              tick counter (token 1) := T
           --advance N           tick counter += N, then one frame
           --click X,Y           left click at pixel (X, Y) of the gauge
           --hold X,Y            button held at (X, Y); repeats only on repeating areas
         Tokens may be decimal or 0x-hex. Nothing is set unless asked: the gauges switch
         off whenever the supply variable 773 reads 0, so set it (--set 773=1) to power one.

run      plays SCRIPT, one step a line, printing after every frame each element's text,
         icon image and hidden bit, and every key event and sound as it happens:
           set TOKEN VALUE   bcd TOKEN HEX   frame [N]   click X Y   hold X Y
           tick T            advance N       render OUT.png          # comment
         (render runs one frame and writes it as a PNG.)

bitmap   writes one of the module's bitmaps, by resource id (decimal or 0x-hex), as a PNG,
         e.g. the faceplate: gaugehost bitmap dist/Brevanolis.gau 0x3000 -o faceplate.png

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
)";
}

}  // namespace gaugehost
