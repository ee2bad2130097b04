// Opens a module file the way its extension says and hosts its gauge: what every command that
// takes a module, and every panel.cfg gauge line, shares.
#pragma once

#include <memory>
#include <string>

#include "host/gauge/gauge_host.h"

namespace host {

// .gau: the real 32-bit module under emulation, its gauge hosted in a worker process;
// .so: a native build, in this process. Throws InputError for another extension, HostError
// when the file does not load. The names of its mouse areas come with it (control_names.h).
std::unique_ptr<GaugeHost> load_gauge(const std::string& path);

}  // namespace host
