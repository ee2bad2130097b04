// The pages in docs/ are the reference: every command and option `help` offers is described
// there, under its command, and every link of the README and the pages leads to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The commands the top-level help's usage lists, `gaugehost NAME ...`, help itself left out.
std::vector<std::string> listed_commands() {
    CommandResult help = run_gaugehost({"help"});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    std::vector<std::string> commands;
    std::regex usage_line(R"(^  gaugehost ([a-z]+) )");
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, usage_line) && m[1] != "help") commands.push_back(m[1]);
    }
    return commands;
}

// The long options of one command's help, from its options block.
std::set<std::string> options_of(const std::string& command) {
    CommandResult help = run_gaugehost({"help", command});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    std::set<std::string> options;
    std::istringstream lines(help.out);
    bool in_options = false;
    std::regex option(R"((--[a-z][a-z0-9-]*))");
    for (std::string line; std::getline(lines, line);) {
        if (line == "  options:") {
            in_options = true;
            continue;
        }
        if (!in_options) continue;
        if (line.rfind("    ", 0) != 0) break;
        // Only the option column: the description may name other options.
        std::string column = line.substr(0, line.find("  ", 4));
        for (std::sregex_iterator it(column.begin(), column.end(), option), end; it != end; ++it)
            if ((*it)[1] != "--help") options.insert((*it)[1]);
    }
    return options;
}

// The prose and tables of docs/commands.md under "## `gaugehost COMMAND`", up to the next such
// heading; code blocks left out, since a usage line or an example names an option without
// saying what it does.
std::string command_section(const std::string& page, const std::string& command) {
    std::string heading = "## `gaugehost " + command + "`";
    size_t start = page.find(heading);
    if (start == std::string::npos) return "";
    size_t end = page.find("\n## ", start + heading.size());
    std::string section = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string described;
    bool in_code = false;
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) in_code = !in_code;
        else if (!in_code) described += line + "\n";
    }
    return described;
}

TEST(DocsReference, EveryCommandAndOptionOfHelpIsDescribedUnderItsCommand) {
    std::string page = read_text(fs::path(DOCS_DIR) / "commands.md");
    std::vector<std::string> commands = listed_commands();
    ASSERT_GE(commands.size(), 6u) << "the usage lines were not read";
    for (const std::string& command : commands) {
        std::string section = command_section(page, command);
        ASSERT_FALSE(section.empty()) << "docs/commands.md has no section for gaugehost " << command;
        std::set<std::string> options = options_of(command);
        EXPECT_FALSE(options.empty()) << command;
        for (const std::string& option : options)
            EXPECT_TRUE(std::regex_search(section, std::regex(option + "(?![a-z0-9-])")))
                << "docs/commands.md: gaugehost " << command << " does not describe " << option;
    }
}

// Every step a script may hold, as the reader lists them for an unknown one, has its row in
// docs/scripts.md.
TEST(DocsReference, EveryScriptStepHasItsRow) {
    ScratchDir dir;
    std::ofstream(dir / "s.txt") << "no-such-step 1\n";
    CommandResult run = run_gaugehost({"run", std::string(NATIVE_MODULE_DIR) + "/Brevanolis.so", dir / "s.txt"});
    ASSERT_EQ(run.exit_code, 2) << run.err;
    std::smatch listed;
    ASSERT_TRUE(std::regex_search(run.err, listed, std::regex(R"(unknown step 'no-such-step' \(([^)]*)\))"))) << run.err;
    std::string page = read_text(fs::path(DOCS_DIR) / "scripts.md");
    std::string steps = listed[1];
    std::regex word(R"([a-z][a-z-]*)");
    int count = 0;
    for (std::sregex_iterator it(steps.begin(), steps.end(), word), end; it != end; ++it, ++count)
        EXPECT_NE(page.find("| `" + it->str()), std::string::npos) << "docs/scripts.md has no row for the step " << it->str();
    EXPECT_GE(count, 10);
}

TEST(DocsReference, EveryRelativeLinkLeadsToAFile) {
    fs::path docs(DOCS_DIR);
    std::vector<fs::path> pages = {docs.parent_path() / "README.md"};
    for (const fs::directory_entry& entry : fs::directory_iterator(docs))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    ASSERT_GE(pages.size(), 5u);
    std::regex link(R"(\]\(([^)#\s]+)(#[^)]*)?\))");
    for (const fs::path& page : pages) {
        std::string text = read_text(page);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            std::string target = (*it)[1];
            if (target.find("://") != std::string::npos) continue;
            EXPECT_TRUE(fs::exists(page.parent_path() / target))
                << page.filename() << " links to " << target << ", which is not there";
        }
    }
}

}  // namespace
}  // namespace tool_tests
