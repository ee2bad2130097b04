// Loads a gauge for a test, natively or as the real 32-bit module under emulation, so the
// same cases run against both; and the real module hosted in a worker process, as the tools
// run it, for what compares the worker with the emulator in this process.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/gauge/in_process_gauge_host.h"

namespace testing_support {

enum class Backend { native, emulated, worker };

std::string backend_name(Backend backend);
inline void PrintTo(Backend backend, std::ostream* out) { *out << backend_name(backend); }
std::vector<Backend> all_backends();  // native and emulated: the two builds of a module

// module: a listed gauge ("Brevanolis", "TESMORA", a fixture). Native or emulated, in this process.
std::unique_ptr<host::ModuleRuntime> load_runtime(Backend backend, const std::string& module);
std::unique_ptr<host::InProcessGaugeHost> load_gauge(Backend backend, const std::string& module,
                                                     host::GaugeHostOptions options = {});
// Any backend, the worker too.
std::unique_ptr<host::GaugeHost> load_hosted_gauge(Backend backend, const std::string& module);
std::string module_path(Backend backend, const std::string& module);

// For INSTANTIATE_TEST_SUITE_P name generators.
struct BackendName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return backend_name(info.param);
    }
};

}  // namespace testing_support
