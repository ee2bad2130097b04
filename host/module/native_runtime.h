// Runs a native build of a gauge (a shared library of the same source) in this process.
#pragma once

#include <memory>
#include <string>

#include "host/module/module_runtime.h"

namespace host {

// Each load works on a private copy of the library, so its module data starts fresh.
std::unique_ptr<ModuleRuntime> load_native_module(const std::string& path);

}  // namespace host
