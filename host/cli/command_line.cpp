/*
 * Builds a CLI11 app from the command table for each parse and reduces the arguments to one Run,
 * which either does a command's work or prints a text prepared beforehand. Parse failures become
 * UsageError, with the command's name in front once one was chosen. The outer function calls the
 * Run inside the same try as the parse, so failures of both end as one line and an exit code. The
 * app is gone before the Run is called, so a Run has to own what it uses.
 */
#include "host/cli/command_line.h"

#include <map>

#include "host/cli/help_layout.h"
#include "host/base/printable.h"

namespace host::cli {
namespace {

// The pointer goes into `commands` and lasts only as long as that vector is unchanged; null when
// no name matches exactly.
const Command* find(const std::vector<Command>& commands, const std::string& name) {
    for (const Command& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

// "help" is added by hand because it is not in the table: "render, run, help", or just "help" for
// an empty table.
std::string command_names(const std::vector<Command>& commands) {
    std::string names;
    for (const Command& c : commands) names += (names.empty() ? "" : ", ") + c.name;
    return names + (names.empty() ? "" : ", ") + "help";
}

}  // namespace

std::string one_line(std::string text) { return host::error_line(text); }

// CLI11 keeps an option's values together but lists the option in parse_order once per use, so a
// counter per option pairs them again. For --set A=1 --frames 2 --set B=3 the second --set takes
// index 1, giving A=1, 2, B=3.
std::vector<Occurrence> options_in_order(const CLI::App& app) {
    std::vector<Occurrence> in_order;
    std::map<const CLI::Option*, std::size_t> used;
    for (const CLI::Option* option : app.parse_order()) {
        std::size_t index = used[option]++;
        const auto& results = option->results();
        if (index < results.size()) in_order.push_back({option, results[index]});
    }
    return in_order;
}

Parsed parse_command_line(const Program& program, const std::vector<Command>& commands,
                          const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given (try: " + program.name + " help)");
    const std::string& first = args[0];
    // A lone "-" is no option and is reported as an unknown command.
    bool is_option = first.size() > 1 && first[0] == '-';
    if (!is_option && first != "help" && find(commands, first) == nullptr)
        throw UsageError("unknown command '" + first + "' (" + command_names(commands) + ")");

    CLI::App app(program.about, program.name);
    auto layout = std::make_shared<HelpLayout>(program, commands);
    // Subcommands copy the formatter and the help flag from their parent when they are added, so
    // both must be set before the loop below.
    app.formatter(layout);
    app.set_help_flag("-h,--help", "prints this help");
    app.require_subcommand(0, 1);
    // Runs parallel to `commands`: runs[i] belongs to commands[i], which the final loop relies on.
    std::vector<Run> runs;
    for (const Command& c : commands) {
        CLI::App* sub = app.add_subcommand(c.name, c.description);
        runs.push_back(c.declare(*sub));
    }
    CLI::App* help = app.add_subcommand("help", "prints this help, or with COMMAND that command's");
    std::string topic;
    help->add_option("COMMAND", topic, "the command whose help to print");
    bool version = false;
    if (!program.version.empty()) app.add_flag("--version", version, "prints the version and the build");

    // CLI11 takes a vector of arguments last to first and consumes it from the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    auto print = [](std::string text) -> Run {
        // Captures the text by value, since the app and layout that made it die when this function
        // returns.
        return [text](std::ostream& out, std::ostream&) {
            out << text;
            return 0;
        };
    };
    // CLI11's help requests and ExtrasError derive from ParseError, so their handlers must stay
    // ahead of the general one.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // After a command, that command's help.
        std::vector<CLI::App*> chosen = app.get_subcommands();
        if (!chosen.empty() && chosen[0] != help) return {print(layout->command_help(*chosen[0])), true};
        return {print(app.help()), true};
    } catch (const CLI::CallForAllHelp&) {
        return {print(app.help()), true};
    } catch (const CLI::ExtrasError&) {
        // CLI11 lists them last to first; name them in command-line order.
        std::vector<CLI::App*> chosen = app.get_subcommands();
        std::string extras;
        for (const std::string& a : (chosen.empty() ? app : *chosen[0]).remaining())
            extras += (extras.empty() ? "" : " ") + a;
        std::string where = chosen.empty() ? "" : chosen[0]->get_name() + ": ";
        throw UsageError(where + "unknown option or extra argument: " + extras);
    } catch (const CLI::ParseError& e) {
        std::vector<CLI::App*> chosen = app.get_subcommands();
        std::string where = chosen.empty() ? "" : chosen[0]->get_name() + ": ";
        throw UsageError(where + e.what());
    }
    // Wins over a command on the same line, as in --version render, provided the whole line
    // parsed.
    if (version) return {print(program.version), true};
    if (help->parsed() && !topic.empty() && topic != "help") {
        // get_subcommand throws for a name it does not know, so the table is asked first.
        const CLI::App* sub = find(commands, topic) ? app.get_subcommand(topic) : nullptr;
        if (sub == nullptr) throw UsageError("help: unknown command '" + topic + "' (" + command_names(commands) + ")");
        return {print(layout->command_help(*sub)), true};
    }
    if (help->parsed() || app.get_subcommands().empty()) return {print(layout->program_help(app)), true};
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (app.get_subcommand(commands[i].name)->parsed()) return {runs[i], false};
    throw UsageError("no command given (try: " + program.name + " help)");
}

int run_command_line(const Program& program, const std::vector<Command>& commands,
                     const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        // InputError is itself a std::exception, so its handler has to come first or bad input
        // would exit with 1.
        return parse_command_line(program, commands, args).run(out, err);
    } catch (const InputError& e) {  // the command line, a script, a panel.cfg: exit 2
        err << program.name << ": " << one_line(e.what()) << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << program.name << ": " << one_line(e.what()) << "\n";
        return 1;
    }
}

}  // namespace host::cli
