// gaugehost's command line: every command declares its options on a CLI11 subcommand, and
// this file parses, prints help in one layout and turns failures into one line and an exit
// code (0 done, 1 the module or a file failed, 2 bad command line).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/cli/usage_error.h"

namespace host::cli {

// Runs a parsed command; returns its exit code. Throws UsageError for arguments that parse
// but do not fit together, anything else for a failure of the work itself.
using Run = std::function<int(std::ostream& out, std::ostream& err)>;

struct Command {
    std::string name;         // "render"
    std::string synopsis;     // what follows "gaugehost render" in the usage line
    std::string description;  // a paragraph under the usage line
    // Declares the options and arguments on `app`. The returned Run is called only after
    // `app` parsed; it must not keep a reference to `app`, which is gone by then (read
    // everything in app.callback()).
    std::function<Run(CLI::App& app)> declare;
};

// A command with options of its own, one row of a command table: `declare` puts them on the
// app (and their checks in app.callback()), `run` does the work with what they said.
template <class O>
struct CommandOf {
    const char* name;
    const char* synopsis;
    const char* description;
    void (*declare)(CLI::App& app, O& into);
    int (*run)(const O& options, std::ostream& out, std::ostream& err);
};

// `spec` on the shared command line; its options are parsed into `into` (a fresh O when null,
// which is how a table runs it; tests pass one to read what parsed).
template <class O>
Command command(const CommandOf<O>& spec, std::shared_ptr<O> into = nullptr) {
    return {spec.name, spec.synopsis, spec.description, [spec, into](CLI::App& app) -> Run {
                std::shared_ptr<O> o = into ? into : std::make_shared<O>();
                spec.declare(app, *o);
                return [o, run = spec.run](std::ostream& out, std::ostream& err) { return run(*o, out, err); };
            }};
}

// What the help says before and after the commands.
struct Program {
    std::string name;    // "gaugehost"
    std::string about;   // first paragraph
    std::string footer;  // after the commands: files, examples, exit codes
    std::string version; // what --version prints: the version, then the build
};

struct Parsed {
    Run run;
    bool help = false;  // run prints the help
};

// `args` without the program name. Throws UsageError.
Parsed parse_command_line(const Program& program, const std::vector<Command>& commands,
                          const std::vector<std::string>& args);

// Parses and runs; a failure is one line "NAME: what" on `err`.
int run_command_line(const Program& program, const std::vector<Command>& commands,
                     const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Repeated options of `app` in command-line order, with the value given each time.
struct Occurrence {
    const CLI::Option* option;
    std::string value;
};
std::vector<Occurrence> options_in_order(const CLI::App& app);

// `text` as one printable line (host/printable.h): control bytes escaped, long text cut.
std::string one_line(std::string text);

}  // namespace host::cli
