/*
 * Binds the module FILE and the --bitmaps folder to variables of the caller, which CLI11 fills in
 * during the parse.
 */
#include "host/cli/module_options.h"

namespace host::cli {

void declare_module_file(CLI::App& app, ModuleOptions& into, bool required) {
    app.add_option("FILE", into.file, "the module")->required(required);
}

void declare_bitmaps_option(CLI::App& app, std::string& into) {
    app.add_option("--bitmaps", into, "bitmaps the module lacks, as DIR/<lower-case hex id>.bmp (e.g. 3000.bmp)")
        ->type_name("DIR");
}

}  // namespace host::cli
