/*
 * One record of the current step, its code and its start time lives in an anonymous shared page,
 * so a process and those forked after the mapping see the same atomics. map_shared builds the
 * record in place, and release destroys it and unmaps the page in the calling process.
 */
#include "host/gauge/worker/worker_activity.h"

#include <sys/mman.h>
#include <time.h>

#include <new>

#include "host/module/module_runtime.h"

namespace host::worker {
namespace {

// As the host names a step in "... during WHAT", by Step.
constexpr const char* kStepNames[] = {
    "loading",        "an export lookup",  "a memory read",   "a memory write",  "a write for the module",
    "an allocation",  "making the panel table", "the library entry", "a hook", "service code",
    "an element callback", "a mouse handler", "a bitmap read", "the bitmap list", "the instruction count",
    "unloading",
};
// A step added before `unloading` without a name fails to compile; the order of the names is not
// checked and must follow Step.
static_assert(std::size(kStepNames) == static_cast<std::size_t>(Step::unloading) + 1);

}  // namespace

int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in 64 bits whatever the width of
    // time_t.
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

Activity* Activity::map_shared() {
    void* page = mmap(nullptr, sizeof(Activity), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) throw HostError("cannot map a page shared with the worker process");
    return new (page) Activity();
}

void Activity::release(Activity* activity) {
    if (activity == nullptr) return;
    activity->~Activity();
    munmap(activity, sizeof(Activity));
}

std::string Activity::what() const {
    uint32_t step = step_.load(std::memory_order_relaxed);
    // The number comes from memory another process can write, so it is checked before it indexes
    // the table.
    if (step >= std::size(kStepNames)) return "an unknown step";
    std::string name = kStepNames[step];
    if (static_cast<Step>(step) == Step::service_code)
        name.append(1, ' ').append(std::to_string(code_.load(std::memory_order_relaxed)));
    return name;
}

}  // namespace host::worker
