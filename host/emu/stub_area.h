// The host's code inside the guest: the trampoline page (the call driver's and the user
// switch's), and one stub per imported function and per panel table word. Each raises the
// host interrupt, and serve() does the host's part of the stub that raised it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/emu/cpu.h"
#include "host/emu/guest_memory.h"
#include "host/emu/panel_table.h"
#include "host/emu/stub_context.h"
#include "host/pe/pe_image.h"
#include "host/stubs/stub_api.h"

namespace host::emu {

struct StubSlot {
    enum class Kind { import, panel } kind = Kind::import;
    std::string name;                        // "USER32.dll!wsprintfA", "panel table entry 0x90"
    const stubs::StubSpec* spec = nullptr;   // import with a host implementation
    const PanelEntry* panel = nullptr;       // panel entry with a host implementation
    PanelServices* services = nullptr;       // behind a panel entry
};

class StubArea {
public:
    // Maps the trampolines and the stub span and writes the trampoline code.
    StubArea(Cpu& cpu, GuestMemory& memory);

    // The address of a new stub for an import, implemented or not.
    uint32_t add_import(const pe::Import& import);
    // A zeroed host allocation filled with one stub per word; see ModuleRuntime.
    uint32_t add_panel_table(PanelServices* services);

    // The stub whose interrupt instruction is at `address`, or nullptr.
    const StubSlot* at(uint32_t address) const;
    // Runs the stub for module code that has just called it (inside the interrupt hook);
    // returns the bytes of guest memory it read and wrote.
    std::size_t serve(const StubSlot& slot);

    void on_sound(SoundSink sink) { sound_sink_ = std::move(sink); }

private:
    uint32_t add(StubSlot slot);

    Cpu& cpu_;
    GuestMemory& memory_;
    std::vector<StubSlot> slots_;
    SoundSink sound_sink_;
};

}  // namespace host::emu
