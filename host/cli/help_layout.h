// The one layout of gaugehost's help: for a command its usage line, what it does and a table
// of its options; for the whole program the same block for every command between the
// program's opening paragraph and its footer.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "host/cli/command_line.h"

namespace host::cli {

class HelpLayout : public CLI::Formatter {
public:
    HelpLayout(Program program, std::vector<Command> commands)
        : program_(std::move(program)), commands_(std::move(commands)) {}

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

    std::string program_help(const CLI::App& app) const;
    std::string command_help(const CLI::App& command) const;

private:
    Program program_;
    std::vector<Command> commands_;
};

}  // namespace host::cli
