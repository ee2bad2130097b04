/*
 * Each call into the host takes its function address from ImportTable at that moment, so until the
 * host fills the table in, variable lookups and key events do nothing. serve builds on this to
 * answer the pre-update and pre-draw services.
 */
#include "frame/edge.h"
#include "frame/gauge_frame.h"

extern "C" frame::ImportTableRecord ImportTable;

namespace frame {
namespace {

template <typename Fn>
Fn panel_function(std::size_t offset) {
    unsigned char* table = ImportTable.panel_functions;
    if (table == nullptr) return nullptr;  // not loaded by a host yet
    Fn fn;
    __builtin_memcpy(&fn, table + offset, sizeof fn);
    return fn;
}

constexpr uint32_t kSoundFromFileAsync = 0x20001;  // SND_FILENAME | SND_ASYNC

}  // namespace

void lookup_var(HostVar* var) {
    if (auto fn = panel_function<LookupVarFn>(kLookupVarOffset)) fn(var);
}

void trigger_key_event(uint32_t event_id) {
    if (auto fn = panel_function<TriggerKeyEventFn>(kTriggerKeyEventOffset)) fn(event_id, 0);
}

void play_click() { PlaySoundA("sound\\click2.wav", nullptr, kSoundFromFileAsync); }

void set_hidden(ElementHeader* element, bool hidden) {
    if (hidden)
        element->image_flags |= kHiddenBit;
    else
        element->image_flags &= ~kHiddenBit;
}

void serve(const ServicePlan& plan, uint32_t service_code) {
    if (service_code == kPreUpdate) {
        for (uint32_t i = 0; i < plan.var_count; ++i) lookup_var(&plan.vars[i]);
        // Tested after the loop, so a supply that points into vars is judged by this update's
        // value. Power is only ever cleared here, not restored.
        if (plan.supply->value == 0.0) *plan.power_on = 0;
    } else if (service_code == kPreDraw) {
        if (*plan.first_draw_done != 0) return;
        *plan.first_draw_done = 1;
        for (int32_t* word : plan.reset_words) *word = 0;
    }
}

}  // namespace frame
