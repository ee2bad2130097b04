// A loaded gauge module, whichever way its code runs: natively (a shared library built
// from the same source) or emulated (the real 32-bit .gau under a CPU emulator).
// The gauge host sees module memory only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/typed_access.h"

namespace host {

// An address in the module's address space: a guest address when emulated, a real
// pointer value when native.
using Addr = uint64_t;

// What the panel function table offers the module.
class PanelServices {
public:
    virtual ~PanelServices() = default;
    virtual void lookup_var(Addr var) = 0;
    virtual uint32_t trigger_key_event(uint32_t event_id, uint32_t value) = 0;
};

struct SoundRequest {
    std::string sound;   // the file name the module asked for
    uint64_t module = 0; // module handle argument
    uint32_t flags = 0;
};

struct Bitmap {
    uint32_t id = 0;
    std::vector<uint8_t> dib;  // the resource as stored: BITMAPINFOHEADER, palette, pixels
};

class ModuleRuntime : public TypedAccess<ModuleRuntime, uint64_t> {
public:
    virtual ~ModuleRuntime() = default;

    virtual std::string describe() const = 0;       // e.g. "emulated i386 Brevanolis.gau"
    virtual unsigned pointer_size() const = 0;       // 4 for PE32, 8 native
    virtual Addr export_address(const std::string& name) const = 0;  // throws HostError

    // Module memory; the host's own code and scratch are refused. Throws HostError.
    virtual void read(Addr address, void* out, std::size_t size) const = 0;
    virtual void write(Addr address, const void* in, std::size_t size) = 0;   // throws HostError
    // A write the host makes on the module's behalf into memory the module named (its
    // records, a variable it looks up): only where the module's own stores may go.
    virtual void store(Addr address, const void* in, std::size_t size) { write(address, in, size); }

    // One value of module memory as the host's own type (host/base/typed_access.h); a
    // pointer is refused: use read_pointer.
    using TypedAccess::read;
    using TypedAccess::write;
    // A pointer-sized word of module memory.
    Addr read_pointer(Addr address) const {
        if (pointer_size() == 4) return read<uint32_t>(address);
        return read<uint64_t>(address);
    }
    void write_pointer(Addr address, Addr value) {
        if (pointer_size() == 4)
            write(address, static_cast<uint32_t>(value));
        else
            write(address, uint64_t{value});
    }
    template <typename T>
    void store(Addr address, const T& value) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
        store(address, &value, sizeof value);
    }
    void store_pointer(Addr address, Addr value) {
        if (pointer_size() == 4)
            store(address, static_cast<uint32_t>(value));
        else
            store(address, uint64_t{value});
    }

    // Zeroed host memory that the module may read and write, e.g. a text buffer.
    virtual Addr allocate(std::size_t size) = 0;

    // A panel function table whose trigger_key_event and lookup_var entries (offsets in
    // frame/host_records.h) call back into `services`. The runtime keeps the pointer; the caller keeps it alive.
    virtual Addr make_panel_table(PanelServices* services) = 0;

    // Sounds the module asked for (PlaySoundA), in order.
    virtual void on_sound(std::function<void(const SoundRequest&)> sink) = 0;

    // Calls into the module, with the host's calling convention for each callback kind.
    // The library entry (fn 0: the image's own); a module without one answers TRUE (1).
    virtual uint32_t call_entry(Addr fn, uint32_t reason) = 0;
    virtual void call_hook(Addr fn) = 0;
    virtual void call_service(Addr fn, Addr gauge, uint32_t code, uint32_t extra) = 0;
    virtual double call_element(Addr fn, Addr element) = 0;
    virtual int32_t call_mouse(Addr fn, Addr position, uint32_t mouse_flags) = 0;

    // Bitmaps of the module's own resources (none for a native build).
    virtual std::optional<Bitmap> bitmap(uint32_t id) const = 0;
    virtual std::vector<uint32_t> bitmap_ids() const = 0;

    // Instructions executed inside the module's own code so far, if the runtime counts them.
    virtual std::optional<uint64_t> instruction_count() const { return std::nullopt; }
};

}  // namespace host
