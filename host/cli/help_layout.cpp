/*
 * Writes help text from two sources: the command table gives synopses and descriptions, the CLI11
 * app gives the options. CLI11 enters through make_help, which picks the program or the command
 * layout; the command line also calls both directly. The program's help repeats each command's
 * block, so a change to that block shows in both places.
 */
#include "host/cli/help_layout.h"

#include <algorithm>
#include <sstream>

namespace host::cli {
namespace {

// Width of the label column; descriptions start here, after the four spaces of indent.
constexpr std::size_t kNameColumn = 22;

// "-o, --output OUT.png" for an option that takes a value, "--allow-remote" for a flag.
std::string option_label(const CLI::Option& option) {
    // Short names come before long ones. A flag has type size 0 and so gets no value name.
    std::string label;
    for (const std::string& s : option.get_snames()) label += (label.empty() ? "-" : ", -") + s;
    for (const std::string& l : option.get_lnames()) label += (label.empty() ? "--" : ", --") + l;
    if (option.get_type_size() != 0 && !option.get_type_name().empty()) label += " " + option.get_type_name();
    return label;
}

// Blank lines get no prefix, which avoids trailing spaces. Each line ends in a newline even if the
// text's last one had none; an empty text writes nothing.
void indent(std::ostringstream& out, const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out << (line.empty() ? "" : prefix) << line << "\n";
}

}  // namespace

std::string HelpLayout::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
    // Only the top-level app has no parent; CLI11's name and mode are ignored.
    if (app->get_parent() == nullptr) return program_help(*app);
    return command_help(*app);
}

std::string HelpLayout::command_help(const CLI::App& command) const {
    std::ostringstream out;
    // A subcommand outside the table, such as "help", still gets its usage line and options,
    // without synopsis or description.
    auto it = std::find_if(commands_.begin(), commands_.end(),
                           [&](const Command& c) { return c.name == command.get_name(); });
    std::string synopsis = it == commands_.end() ? "" : " " + it->synopsis;
    out << "usage: " << program_.name << " " << command.get_name() << synopsis << "\n";
    if (it != commands_.end()) indent(out, it->description, "  ");
    // Positionals are left out of the options table.
    std::vector<const CLI::Option*> options =
        command.get_options([](const CLI::Option* o) { return o->nonpositional(); });
    if (!options.empty()) {
        out << "  options:\n";
        for (const CLI::Option* o : options) {
            std::string label = option_label(*o);
            out << "    " << label;
            // At least two spaces must separate label and description. "-o, --output OUT.png" is
            // 20 long and just fits; at 21 the description moves to its own line, in the same
            // column.
            if (label.size() + 2 > kNameColumn) out << "\n    " << std::string(kNameColumn, ' ');
            else out << std::string(kNameColumn - label.size(), ' ');
            out << o->get_description() << "\n";
        }
    }
    return out.str();
}

std::string HelpLayout::program_help(const CLI::App& app) const {
    std::ostringstream out;
    out << program_.about << "\n\nusage:\n";
    std::size_t width = 4;  // "help"
    for (const Command& c : commands_) width = std::max(width, c.name.size());
    for (const Command& c : commands_)
        out << "  " << program_.name << " " << c.name << std::string(width - c.name.size() + 1, ' ') << c.synopsis
            << "\n";
    // width - 3 is the same padding as above for the four letters of "help": with "render" as
    // longest name, width is 6 and three spaces follow. Starting width at 4 keeps this from
    // wrapping below zero.
    out << "  " << program_.name << " help" << std::string(width - 3, ' ') << "[COMMAND]   (or COMMAND --help)\n";
    if (!program_.version.empty()) out << "  " << program_.name << " --version\n";
    for (const Command& c : commands_) {
        // With a filter CLI11 searches the declared subcommands; without one it would return just
        // those that were parsed. Going by the table leaves out a block for "help".
        for (const CLI::App* sub : app.get_subcommands([&](const CLI::App* s) { return s->get_name() == c.name; }))
            out << "\n" << command_help(*sub);
    }
    if (!program_.footer.empty()) out << "\n" << program_.footer;
    return out.str();
}

}  // namespace host::cli
