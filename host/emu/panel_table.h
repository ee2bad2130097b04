// The panel function table the host hands the module: the entries that call back into
// PanelServices, each with its calling convention, like the DLL stubs. Every other word of
// the table is a stub that fails when called.
#pragma once

#include <cstddef>

#include "host/module/module_runtime.h"
#include "host/stubs/stub_api.h"

namespace host::emu {

struct PanelEntry {
    std::size_t offset;  // byte offset in the table
    const char* name;
    stubs::CallConv conv;
    unsigned arg_words;  // from the implementation's parameters, as a DLL stub's
    stubs::StubResult (*fn)(PanelServices& services, stubs::StubContext& context);
};

// The entry at `offset`, or nullptr when the host provides none there.
const PanelEntry* find_panel_entry(std::size_t offset);
// Bytes of the table: up to the end of its last entry.
std::size_t panel_table_size();

}  // namespace host::emu
