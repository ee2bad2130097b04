// FILE and --bitmaps DIR: the module a command loads, and where the bitmaps a native build
// lacks are. info, render and bitmap take one FILE; run a list, before its SCRIPT.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace host::cli {

struct ModuleOptions {
    std::string file;        // FILE: a .gau (emulated) or a native .so; empty if not given
    std::string bitmap_dir;  // --bitmaps DIR: <hex id>.bmp files for bitmaps the module lacks
};

// Several modules, gauge00, gauge01, ... in the order given, with one --bitmaps for all.
struct ModuleList {
    std::vector<std::string> files;
    std::string bitmap_dir;
};

// The positional FILE; `into` must outlive the parse.
void declare_module_file(CLI::App& app, ModuleOptions& into, bool required);

// --bitmaps DIR, which every module command lists last.
void declare_bitmaps_option(CLI::App& app, std::string& into);

}  // namespace host::cli
