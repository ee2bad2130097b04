#include "tests/support/backends.h"

#include "host/module/emulated_runtime.h"
#include "host/module/native_runtime.h"

namespace testing_support {

std::string backend_name(Backend backend) { return backend == Backend::native ? "native" : "emulated"; }

std::vector<Backend> all_backends() { return {Backend::native, Backend::emulated}; }

std::string module_path(Backend backend, const std::string& module) {
    if (backend == Backend::native) return std::string(NATIVE_MODULE_DIR) + "/" + module + ".so";
    return std::string(GAU_DIR) + "/" + module + ".gau";
}

std::unique_ptr<host::ModuleRuntime> load_runtime(Backend backend, const std::string& module) {
    std::string path = module_path(backend, module);
    if (backend == Backend::emulated) return host::load_emulated_module(path);
    return host::load_native_module(path);
}

std::unique_ptr<host::GaugeHost> load_gauge(Backend backend, const std::string& module,
                                            host::GaugeHostOptions options) {
    return std::make_unique<host::GaugeHost>(load_runtime(backend, module), options);
}

}  // namespace testing_support
