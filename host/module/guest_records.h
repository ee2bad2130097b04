// The module's records as the host reads them: the module's own declarations instantiated
// with the pointer width of the loaded module (4 bytes for a .gau, 8 for a native build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "frame/host_records.h"
#include "host/module/module_runtime.h"

namespace host {

using frame::Guest32;
using frame::Guest64;

// The pointer word of model M, as stored in a record.
template <class M> using GuestWord = typename M::template ptr<void>;

// Where `member` lies in R, from a member pointer: a record's fields are named, never
// counted in bytes.
template <class R, class F>
std::size_t field_offset(F R::*member) {
    static_assert(std::is_standard_layout_v<R> && std::is_trivially_copyable_v<R>);
    static const R object{};
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(object.*member)) -
                                    reinterpret_cast<const unsigned char*>(&object));
}

// A record of type R at `address` in module memory, e.g.
// GuestRef<frame::HostVar>(var).get(runtime, &frame::HostVar::token).
template <class R>
class GuestRef {
public:
    explicit GuestRef(Addr address) : address_(address) {}
    Addr address() const { return address_; }
    R load(const ModuleRuntime& runtime) const { return runtime.read<R>(address_); }

    template <class F>
    Addr field(F R::*member) const {
        return address_ + field_offset(member);
    }
    // Element `index` of an array field.
    template <class F, std::size_t N>
    Addr field(F (R::*member)[N], std::size_t index) const {
        if (index >= N) throw HostError("field index " + std::to_string(index) + " past an array of " + std::to_string(N));
        return address_ + field_offset(member) + index * sizeof(F);
    }
    template <class F>
    F get(const ModuleRuntime& runtime, F R::*member) const {
        return runtime.read<F>(field(member));
    }
    // A store on the module's behalf (ModuleRuntime::store): `value` fills the field's bytes.
    template <class F, class V>
    void store(ModuleRuntime& runtime, F R::*member, const V& value) const {
        static_assert(sizeof(V) == sizeof(F) && std::is_trivially_copyable_v<V>, "a value of the field's width");
        runtime.store(field(member), value);
    }

private:
    Addr address_;
};

// Calls f(Guest32{}) or f(Guest64{}) for a module of the given pointer size.
template <class F> decltype(auto) visit_pointer_model(unsigned pointer_size, F&& f) {
    if (pointer_size == sizeof(uint32_t)) return std::forward<F>(f)(Guest32{});
    if (pointer_size != sizeof(uint64_t))
        throw HostError("modules with " + std::to_string(pointer_size) + "-byte pointers are not supported");
    return std::forward<F>(f)(Guest64{});
}

}  // namespace host
