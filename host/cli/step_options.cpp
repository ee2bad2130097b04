/*
 * Turns the step options of a command line into a list of Steps in the order they were typed. The
 * options are declared without variables of their own, because separate variables would lose the
 * order between different options. After the parse, the occurrences are walked in order, those
 * named in the table are kept, and each value is parsed into one Step.
 */
#include "host/cli/step_options.h"

#include <string>
#include <utility>

#include "host/cli/command_line.h"

namespace host::cli {
namespace {

using gaugehost::Step;

// In the order the help lists them.
struct StepOption {
    // Has to match what CLI11 returns as the option's name, dashes included, since occurrences are
    // recognised by it.
    const char* name;
    // Shown in the help as the value's name.
    const char* form;
    const char* description;
};
// Drives both the declaration and the recognition of step options. A new row also needs its own
// branch in step_of, where a name without one would be read as a hold.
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
    // Later separators stay in the second half: "5=1=2" splits into "5" and "1=2". An empty half
    // is passed on for the caller's parser to judge.
    auto at = text.find(sep);
    if (at == std::string::npos) throw UsageError(option + " takes " + form + ", not '" + text + "'");
    return {text.substr(0, at), text.substr(at + 1)};
}

// Expects a name from the table. The designated initializers have to keep the order in which Step
// declares its members.
Step step_of(const std::string& option, const std::string& value) {
    using gaugehost::parse_coordinate;
    using gaugehost::parse_token;
    if (option == "--set") {
        auto [token, number] = split_pair(value, '=', option, "TOKEN=VALUE");
        return {.kind = Step::Kind::set,
                .token = parse_token(token, "--set token"),
                .value = gaugehost::parse_number(number, "--set value")};
    }
    if (option == "--bcd") {
        auto [token, word] = split_pair(value, '=', option, "TOKEN=HEXWORD");
        return {.kind = Step::Kind::bcd,
                .token = parse_token(token, "--bcd token"),
                .word = gaugehost::parse_hex_word(word, "--bcd word")};
    }
    if (option == "--frames") return {.kind = Step::Kind::frame, .count = gaugehost::parse_count(value, "--frames")};
    if (option == "--tick") return {.kind = Step::Kind::tick, .value = gaugehost::parse_number(value, "--tick")};
    if (option == "--advance")
        return {.kind = Step::Kind::advance, .value = gaugehost::parse_number(value, "--advance")};
    // On a panel: GAUGE:X,Y, e.g. gauge01:370,340.
    std::string gauge, point = value;
    // Only --click and --hold get this far. "gauge01:370,340" gives gauge "gauge01" and point
    // "370,340", then x "370" and y "340"; without a colon the gauge stays empty and the whole
    // value is the point.
    if (auto colon = value.find(':'); colon != std::string::npos) {
        gauge = gaugehost::parse_gauge_line_name(value.substr(0, colon), option + " gauge");
        point = value.substr(colon + 1);
    }
    auto [x, y] = split_pair(point, ',', option, "[GAUGE:]X,Y");
    return {.kind = option == "--click" ? Step::Kind::click : Step::Kind::hold,
            .x = parse_coordinate(x, option + " x"),
            .y = parse_coordinate(y, option + " y"),
            .gauge = gauge};
}

bool is_step_option(const std::string& name) {
    for (const StepOption& s : kStepOptions)
        if (name == s.name) return true;
    return false;
}

}  // namespace

void declare_step_options(CLI::App& app) {
    // Each use takes exactly one value, and take_all keeps the values of repeated uses, which
    // CLI11 would otherwise reject.
    for (const StepOption& s : kStepOptions)
        app.add_option(s.name)->description(s.description)->type_name(s.form)->expected(1)->take_all();
}

// Call it after `app` has parsed. Clearing first keeps a second call from doubling the steps; if a
// value is refused, the steps before it remain in `into`.
void read_step_options(const CLI::App& app, StepOptions& into) {
    into.steps.clear();
    // The order list also holds the command's other options, such as --panel, which are passed
    // over here.
    for (const Occurrence& given : options_in_order(app))
        if (is_step_option(given.option->get_name()))
            into.steps.push_back(step_of(given.option->get_name(), given.value));
}

}  // namespace host::cli
