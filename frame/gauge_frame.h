// What both gauge modules share: host calls, the click sound, text output and the
// service pattern. Each module supplies `frame::gauge_header` and its own tables.
#pragma once

#include "frame/host_records.h"
#include "frame/sim_ids.h"

namespace frame {

extern GaugeHeader gauge_header;

// Both read the panel function table address from ImportTable at every call.
inline void lookup_var(HostVar* var);
inline void trigger_key_event(uint32_t event_id);  // the value sent is always 0

void play_click();

// Writes a formatted number into a string element's host buffer, cut to its capacity.
void write_text(StringElement* element, const char* format, double value);

// The element's hidden bit, the only image flag a callback may touch.
[[gnu::always_inline]] inline void set_hidden(ElementHeader* element, bool hidden) {
    if (hidden)
        element->image_flags |= kHiddenBit;
    else
        element->image_flags &= ~kHiddenBit;
}

struct ServicePlan {
    HostVar* vars;             // refreshed in order at every pre-update
    uint32_t var_count;
    const HostVar* supply;     // exactly 0.0 forces power off
    int32_t* power_on;
    int32_t* first_draw_done;
    int32_t* reset_words[4];   // cleared in this order at the first pre-draw
};

}  // namespace frame

extern "C" frame::ImportTableRecord ImportTable;

namespace frame {

template <typename Fn>
[[gnu::always_inline]] inline Fn panel_function(std::size_t offset) {
    unsigned char* table = ImportTable.panel_functions;
    if (table == nullptr) return nullptr;  // not loaded by a host yet
    Fn fn;
    __builtin_memcpy(&fn, table + offset, sizeof fn);
    return fn;
}

inline void lookup_var(HostVar* var) {
    if (auto fn = panel_function<LookupVarFn>(kLookupVarOffset)) fn(var);
}

inline void trigger_key_event(uint32_t event_id) {
    if (auto fn = panel_function<TriggerKeyEventFn>(kTriggerKeyEventOffset)) fn(event_id, 0);
}

// Inline, so that the codes a gauge ignores cost next to nothing.
[[gnu::always_inline]] inline void serve(const ServicePlan& plan, uint32_t service_code) {
    if (service_code == kPreUpdate) {
        for (uint32_t i = 0; i < plan.var_count; ++i) lookup_var(&plan.vars[i]);
        if (plan.supply->value == 0.0) *plan.power_on = 0;
    } else if (service_code == kPreDraw) {
        if (*plan.first_draw_done != 0) return;
        *plan.first_draw_done = 1;
        for (int32_t* word : plan.reset_words) *word = 0;
    }
}

}  // namespace frame
