// `gaugehost info`: a module's records in readable form.
#pragma once

#include <ostream>

#include <string>
#include "host/gauge/gauge_host.h"
#include "host/render/frame_renderer.h"

namespace gaugehost {

// `info FILE`: the PE report of a .gau, then the records. The report comes from the file
// alone, so it is printed even for a module the host then refuses.
void print_module_file(const std::string& path, const std::string& bitmap_dir, std::ostream& out);

// `info --check FILE`: a line on `err` for each check a .gau fails (exit 1), or one on `out`
// saying it passes them all. InputError for a file that is not a .gau.
int check_module_file(const std::string& path, std::ostream& out, std::ostream& err);

// Installs the gauge and runs one pre-update to see which host variables it refreshes.
void print_info(host::GaugeHost& gauge, const host::render::BitmapStore::Fetch& bitmaps,
                const std::string& bitmap_dir, std::ostream& out);

}  // namespace gaugehost
