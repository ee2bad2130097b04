// A module run in a process of its own. The CPU emulator aborts the whole process on some
// instructions it cannot translate, and a module can make it reserve memory without end; in a
// worker that ends one gauge, not the tool or a live panel serving other gauges. The worker
// answers the ModuleRuntime calls over a socket, and the module's calls back into the host
// (variable look-ups, key events, sounds) come back the same way while a call is running.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/limits.h"
#include "host/module/module_runtime.h"

namespace host::worker {

struct WorkerOptions {
    int reply_seconds = limits::kWorkerReplySeconds;
    // Not applied under AddressSanitizer, whose shadow memory alone is terabytes of it.
    uint64_t address_space_bytes = limits::kWorkerAddressSpaceBytes;
};

using RuntimeFactory = std::function<std::unique_ptr<ModuleRuntime>()>;

// Forks a worker that calls `load` and then serves the runtime it returns. `label` names the
// module in the line that reports a worker that died or stopped answering. Throws HostError
// with the worker's own message when `load` fails there.
std::unique_ptr<ModuleRuntime> load_in_worker(const std::string& label, RuntimeFactory load,
                                              WorkerOptions options = {});

// The worker's side: serves the runtime over `socket` until the host closes it; never returns.
[[noreturn]] void serve_worker(int socket, const RuntimeFactory& load);

}  // namespace host::worker
