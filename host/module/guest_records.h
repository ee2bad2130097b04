// The module's records as the host reads them: the module's own declarations instantiated
// with the pointer width of the loaded module (4 bytes for a .gau, 8 for a native build).
#pragma once

#include <cstdint>
#include <utility>

#include "frame/host_records.h"
#include "host/module/module_runtime.h"

namespace host {

using frame::Guest32;
using frame::Guest64;

// The pointer word of model M, as stored in a record.
template <class M> using GuestWord = typename M::template ptr<void>;

// Calls f(Guest32{}) or f(Guest64{}) for a module of the given pointer size.
template <class F> decltype(auto) visit_pointer_model(unsigned pointer_size, F&& f) {
    if (pointer_size == sizeof(uint32_t)) return std::forward<F>(f)(Guest32{});
    if (pointer_size != sizeof(uint64_t))
        throw HostError("modules with " + std::to_string(pointer_size) + "-byte pointers are not supported");
    return std::forward<F>(f)(Guest64{});
}

}  // namespace host
