/*
 * Chooses how a module is hosted by its file extension, compared in lower case so that .GAU and
 * .gau go the same way, then attaches the names of its mouse areas. The module is loaded first
 * because the search for names needs the gauge's name and the length of its mouse list.
 */
#include "host/gauge/gauge_loader.h"

#include <cctype>
#include <filesystem>

#include "host/base/input_error.h"
#include "host/gauge/control_names.h"
#include "host/gauge/in_process_gauge_host.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "host/module/emulated_runtime.h"
#include "host/module/native_runtime.h"

namespace host {

namespace {

std::unique_ptr<GaugeHost> load_module(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".so") return std::make_unique<InProcessGaugeHost>(load_native_module(path));
    // The emulated module runs in a worker process: see host/gauge/worker/worker_gauge_host.h.
    if (ext == ".gau")
        return std::make_unique<worker::WorkerGaugeHost>(std::filesystem::path(path).filename().string(),
                                                         [path] { return load_emulated_module(path); });
    throw InputError(path + ": not a module (expected a .gau or a native .so)");
}

}  // namespace

std::unique_ptr<GaugeHost> load_gauge(const std::string& path) {
    std::unique_ptr<GaugeHost> gauge = load_module(path);
    // Without names an empty list is set all the same, which leaves control_names_ engaged, a
    // different state from never having been set.
    if (auto names = module_control_names(path, gauge->gauge_name(), gauge->mouse_list().size()))
        gauge->set_control_names(std::move(*names));
    else
        gauge->set_control_names({});
    return gauge;
}

}  // namespace host
