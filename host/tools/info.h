// `gaugehost info`: a module's records in readable form.
#pragma once

#include <ostream>

#include "host/gauge/gauge_host.h"
#include "host/render/frame_renderer.h"
#include "host/tools/module_commands.h"

namespace gaugehost {

// `info FILE` and `info --check FILE`: the PE report of a .gau, then the records. The report
// comes from the file alone, so it is printed even for a module the host then refuses.
int run_info(const Options& o, std::ostream& out, std::ostream& err);

// Installs the gauge and runs one pre-update to see which host variables it refreshes.
void print_info(host::GaugeHost& gauge, const host::render::BitmapStore::Fetch& bitmaps,
                const std::string& bitmap_dir, std::ostream& out);

}  // namespace gaugehost
