/*
 * Maps byte offsets in the guest's panel table to small adapters that fetch argument words from
 * the stub context, call PanelServices and wrap what comes back as a stub result.
 */
#include "host/emu/panel_table.h"

#include <algorithm>

#include "frame/host_records.h"

namespace host::emu {
namespace {

stubs::StubResult trigger_key_event(PanelServices& services, stubs::StubContext& context) {
    return stubs::StubResult::integer(services.trigger_key_event(context.arg(0), context.arg(1)));
}

stubs::StubResult lookup_var(PanelServices& services, stubs::StubContext& context) {
    services.lookup_var(context.arg(0));
    return stubs::StubResult::none();
}

// arg_words must match what the adapter reads: a stdcall stub pops 4 bytes per word, so
// trigger_key_event pops 8.
constexpr PanelEntry kPanelEntries[] = {
    {frame::kTriggerKeyEventOffset, "trigger_key_event", stubs::CallConv::stdcall_, 2, trigger_key_event},
    {frame::kLookupVarOffset, "lookup_var", stubs::CallConv::stdcall_, 1, lookup_var},
};

}  // namespace

const PanelEntry* find_panel_entry(std::size_t offset) {
    for (const PanelEntry& entry : kPanelEntries)
        if (entry.offset == offset) return &entry;
    return nullptr;
}

std::size_t panel_table_size() {
    std::size_t size = 0;
    // The largest end wins, so the entries may stand in any order.
    for (const PanelEntry& entry : kPanelEntries) size = std::max(size, entry.offset + 4);
    return size;
}

}  // namespace host::emu
