// What a loaded module and its host hand each other, below both the runtimes (module/) and
// the emulator and stubs under them, so that neither has to reach up for it.
#pragma once

#include <cstdint>
#include <string>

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
    std::string sound;    // the file name the module asked for
    uint64_t module = 0;  // module handle argument
    uint32_t flags = 0;
};

}  // namespace host
