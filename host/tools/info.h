// `gaugehost info`: a module's records in readable form.
#pragma once

#include <ostream>

#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/render/frame_renderer.h"
#include "host/tools/test_report.h"

namespace gaugehost {

// `info FILE`: the PE report of a .gau, then the records. The report comes from the file
// alone, so it is printed even for a module the host then refuses.
void print_module_file(const std::string& path, const std::string& bitmap_dir, std::ostream& out);

// Which checks `info --check` runs: those named by --only (all when none), less those named
// by --skip, by the names `info` prints ("no TLS directory"), any case.
struct CheckChoice {
    std::vector<std::string> only, skip;
};
// Every check's name, the host's load last.
std::vector<std::string> module_check_names();
// InputError, with a "did you mean", for a name no check has.
void check_choice_names(const CheckChoice& choice);

// `info --check FILE`: a line on `err` for each check a .gau fails (exit 1), or one on `out`
// saying it passes those it ran. InputError for a file that is not a .gau. Each check is a
// case of `suite` when one is given, a check left out skipped.
int check_module_file(const std::string& path, const CheckChoice& choice, std::ostream& out, std::ostream& err,
                      TestSuite* suite = nullptr);

// Installs the gauge and runs one pre-update to see which host variables it refreshes.
void print_info(host::GaugeHost& gauge, const host::render::BitmapStore::Fetch& bitmaps,
                const std::string& bitmap_dir, std::ostream& out);

}  // namespace gaugehost
