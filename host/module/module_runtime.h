// A loaded gauge module, whichever way its code runs: natively (a shared library built
// from the same source) or emulated (the real 32-bit .gau under a CPU emulator).
// The gauge host sees module memory only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/typed_access.h"
#include "host/exchange/module_exchange.h"

namespace host {

struct Bitmap {
    uint32_t id = 0;
    std::vector<uint8_t> dib;  // the resource as stored: BITMAPINFOHEADER, palette, pixels
};

// One call into the module, of one of the host's callback kinds.
struct ModuleCall {
    enum class Kind : uint8_t { entry, hook, service, element, mouse };
    Kind kind = Kind::hook;
    Addr fn = 0;
    Addr target = 0;    // the gauge (service), the element, the click position (mouse)
    uint32_t code = 0;  // the service code, the mouse flags, the entry's reason
    uint32_t extra = 0;  // the service's extra word
};

// What a call gave back: EAX, and the float result of an element callback.
struct CallResult {
    uint32_t eax = 0;
    double real = 0;
};

// The host's work between the calls of one call_each: before a call (its arguments, the
// variables it reads) and after it (its result). An exception ends the calls.
class CallObserver {
public:
    virtual void before(std::size_t call) = 0;
    virtual void after(std::size_t call, const CallResult& result) = 0;

protected:
    ~CallObserver() = default;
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
    // The calls in order, `observer` around each: the same as one call after another, with
    // the fixed cost of entering module code paid once (an emulator enters once for all).
    virtual void call_each(std::span<const ModuleCall> calls, CallObserver& observer) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            observer.before(i);
            observer.after(i, call_one(calls[i]));
        }
    }
    CallResult call_one(const ModuleCall& call) {
        CallResult r;
        switch (call.kind) {
        case ModuleCall::Kind::entry: r.eax = call_entry(call.fn, call.code); break;
        case ModuleCall::Kind::hook: call_hook(call.fn); break;
        case ModuleCall::Kind::service: call_service(call.fn, call.target, call.code, call.extra); break;
        case ModuleCall::Kind::element: r.real = call_element(call.fn, call.target); break;
        case ModuleCall::Kind::mouse:
            r.eax = static_cast<uint32_t>(call_mouse(call.fn, call.target, call.code));
            break;
        }
        return r;
    }

    // Bitmaps of the module's own resources (none for a native build).
    virtual std::optional<Bitmap> bitmap(uint32_t id) const = 0;
    virtual std::vector<uint32_t> bitmap_ids() const = 0;

    // Instructions executed inside the module's own code so far, if the runtime counts them.
    virtual std::optional<uint64_t> instruction_count() const { return std::nullopt; }
};

}  // namespace host
