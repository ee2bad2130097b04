/*
 * Turns a backend and a gauge name into a module path, a loaded runtime or a gauge host. The
 * loaders take their file from module_path, and load_hosted_gauge hands the in-process backends to
 * load_gauge, which wraps what load_runtime returns.
 */
#include "tests/support/backends.h"

#include "host/module/emulated_runtime.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "host/module/native_runtime.h"
#include "tests/support/gauge_list.h"

namespace testing_support {

std::string backend_name(Backend backend) {
    switch (backend) {
        case Backend::native: return "native";
        case Backend::emulated: return "emulated";
        case Backend::worker: return "worker";
    }
    return "?";
}

// Leaves worker out, so a test can pass each entry to load_gauge without meeting its throw.
std::vector<Backend> all_backends() { return {Backend::native, Backend::emulated}; }

// Worker shares the emulated path: for either, a non-fixture "TESMORA" gives GAU_DIR/TESMORA.gau.
std::string module_path(Backend backend, const std::string& module) {
    const bool fixture = test_gauge(module).fixture;
    if (backend == Backend::native)
        return std::string(fixture ? NATIVE_FIXTURE_DIR : NATIVE_MODULE_DIR) + "/" + module + ".so";
    // A fixture gauge is never shipped: its .gau stays in the i686 build.
    return fixture ? std::string(I686_BUILD_DIR) + "/fixtures/" + module + ".gau" : std::string(GAU_DIR) + "/" + module + ".gau";
}

// Does not reject worker, which would load emulated in this process; load_gauge therefore has to
// check first.
std::unique_ptr<host::ModuleRuntime> load_runtime(Backend backend, const std::string& module) {
    std::string path = module_path(backend, module);
    if (backend == Backend::native) return host::load_native_module(path);
    return host::load_emulated_module(path);
}

std::unique_ptr<host::InProcessGaugeHost> load_gauge(Backend backend, const std::string& module,
                                                     host::GaugeHostOptions options) {
    if (backend == Backend::worker) throw host::HostError("a worker's gauge is no in-process gauge");
    return std::make_unique<host::InProcessGaugeHost>(load_runtime(backend, module), options);
}

std::unique_ptr<host::GaugeHost> load_hosted_gauge(Backend backend, const std::string& module) {
    if (backend != Backend::worker) return load_gauge(backend, module);
    std::string path = module_path(backend, module);
    // The loader captures path by value, so it stays valid after this function returns.
    return std::make_unique<host::worker::WorkerGaugeHost>(module + ".gau",
                                                           [path] { return host::load_emulated_module(path); });
}

}  // namespace testing_support
