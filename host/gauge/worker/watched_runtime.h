// The worker's module runtime, each step recorded in the shared Activity before it runs.
#pragma once

#include <memory>

#include "host/module/module_runtime.h"
#include "host/gauge/worker/worker_activity.h"

namespace host::worker {

std::unique_ptr<ModuleRuntime> watched(std::unique_ptr<ModuleRuntime> runtime, Activity& activity);

}  // namespace host::worker
