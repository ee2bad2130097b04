// What both gauge modules share: host calls, the click sound, text output and the
// service pattern. Each module supplies `frame::gauge_header` and its own tables.
#pragma once

#include "frame/host_records.h"

namespace frame {

extern GaugeHeader gauge_header;

// Both read the panel function table address from ImportTable at every call.
void lookup_var(HostVar* var);
void trigger_key_event(uint32_t event_id);  // the value sent is always 0

void play_click();

// Writes a formatted number into a string element's host buffer, cut to its capacity.
void write_text(StringElement* element, const char* format, double value);

// The element's hidden bit, the only image flag a callback may touch.
void set_hidden(ElementHeader* element, bool hidden);

struct ServicePlan {
    HostVar* vars;             // refreshed in order at every pre-update
    uint32_t var_count;
    const HostVar* supply;     // exactly 0.0 forces power off
    int32_t* power_on;
    int32_t* first_draw_done;
    int32_t* reset_words[4];   // cleared in this order at the first pre-draw
};

void serve(const ServicePlan& plan, uint32_t service_code);

}  // namespace frame
