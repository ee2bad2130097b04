// Typed reads and writes over a byte-level read(address, out, size) and write(address, in,
// size), for guest memory and module runtimes alike: a value is copied as the host's own
// type (host and guest are little-endian). A host pointer means nothing to the guest, so
// pointer types are refused.
#pragma once

#include <type_traits>

namespace host {

template <class Self, class Address>
class TypedAccess {
public:
    template <typename T>
    T read(Address address) const {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
        T value;
        static_cast<const Self&>(*this).read(address, &value, sizeof value);
        return value;
    }
    template <typename T>
    void write(Address address, const T& value) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
        static_cast<Self&>(*this).write(address, &value, sizeof value);
    }
};

}  // namespace host
