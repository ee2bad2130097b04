/*
 * Chooses how a module runs from its path's extension alone, without looking at the contents; any
 * other extension is refused before a loader is called.
 */
#include "host/module/module_loader.h"

#include <cctype>
#include <filesystem>

#include "host/base/input_error.h"
#include "host/module/emulated_runtime.h"
#include "host/module/native_runtime.h"
#include "host/module/worker/worker_runtime.h"

namespace host {

std::unique_ptr<ModuleRuntime> load_module(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower case lets ".GAU" match too. The unsigned char cast is needed because tolower is
    // undefined for negative values other than EOF.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".so") return load_native_module(path);
    // The emulated module runs in a worker process: see host/module/worker/worker_runtime.h.
    if (ext == ".gau")
        return worker::load_in_worker(std::filesystem::path(path).filename().string(),
                                      [path] { return load_emulated_module(path); });
    throw InputError(path + ": not a module (expected a .gau or a native .so)");
}

}  // namespace host
