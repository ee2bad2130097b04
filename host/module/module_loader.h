// Opens a module file the way its extension says: what every command that takes a module,
// and every panel.cfg gauge line, shares.
#pragma once

#include <memory>
#include <string>

#include "host/module/module_runtime.h"

namespace host {

// .gau: the real 32-bit module under emulation, in a worker process; .so: a native build.
// Throws InputError for another extension, HostError when the file does not load.
std::unique_ptr<ModuleRuntime> load_module(const std::string& path);

}  // namespace host
