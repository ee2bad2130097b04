// `gaugehost info`: a module's records in readable form.
#pragma once

#include <ostream>

#include "host/gauge/gauge_host.h"
#include "host/render/frame_renderer.h"

namespace gaugehost {

// Installs the gauge and runs one pre-update to see which host variables it refreshes.
void print_info(host::GaugeHost& gauge, const host::render::BitmapStore::Fetch& bitmaps,
                const std::string& bitmap_dir, std::ostream& out);

}  // namespace gaugehost
