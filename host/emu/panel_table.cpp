/*
 * Ties byte offsets in the panel table to the host functions behind them, in an array fixed at
 * compile time. stdcall_entry() takes the argument word count and the decoding from a function's
 * own parameter list, so changing a signature changes both. The two lookups at the end search that
 * array.
 */
#include "host/emu/panel_table.h"

#include <algorithm>

#include "frame/host_records.h"

namespace host::emu {
namespace {

using stubs::StubContext;
using stubs::StubResult;

StubResult trigger_key_event(PanelServices& services, StubContext&, uint32_t event_id, uint32_t value) {
    return StubResult::integer(services.trigger_key_event(event_id, value));
}

StubResult lookup_var(PanelServices& services, StubContext&, stubs::GuestPtr var) {
    services.lookup_var(var.address);
    return StubResult::none();
}

template <class F> struct PanelSignature;
// Drops the services and context parameters, which leaves the guest's arguments: two uint32_t for
// trigger_key_event.
template <class... A>
struct PanelSignature<StubResult (*)(PanelServices&, StubContext&, A...)> : stubs::StubArgs<A...> {};

// Both entries are stdcall: the callee pops its argument words.
template <auto Fn>
constexpr PanelEntry stdcall_entry(std::size_t offset, const char* name) {
    using Sig = PanelSignature<decltype(Fn)>;
    static_assert(!Sig::varargs, "stdcall cannot take varargs");
    // Captures nothing, since Fn is a template argument, and so converts to the plain pointer in
    // PanelEntry::fn.
    auto call = [](PanelServices& services, StubContext& ctx) {
        return std::apply([&](auto... args) { return Fn(services, ctx, args...); }, Sig::decode(ctx));
    };
    return {offset, name, stubs::CallConv::stdcall_, Sig::words, call};
}

constexpr PanelEntry kPanelEntries[] = {
    stdcall_entry<&trigger_key_event>(frame::kTriggerKeyEventOffset, "trigger_key_event"),
    stdcall_entry<&lookup_var>(frame::kLookupVarOffset, "lookup_var"),
};

}  // namespace

const PanelEntry* find_panel_entry(std::size_t offset) {
    for (const PanelEntry& entry : kPanelEntries)
        if (entry.offset == offset) return &entry;
    return nullptr;
}

std::size_t panel_table_size() {
    std::size_t size = 0;
    // The 4 is the entry's own word: a last entry at 0x94 gives 0x98 bytes.
    for (const PanelEntry& entry : kPanelEntries) size = std::max(size, entry.offset + 4);
    return size;
}

}  // namespace host::emu
