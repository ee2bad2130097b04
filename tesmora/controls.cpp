// Mouse handlers of the ADF/transponder unit. The S buttons and the ADF knob forward one
// key event each through frame::send_key_event; the handlers here also change state words.
#include "frame/numeric.h"
#include "tesmora/adf_transponder.h"

namespace tesmora {
namespace {

using namespace sim::key;

// xpdr_set sets the code to the value sent, 0.
constexpr uint32_t kPowerEvents[] = {on_press_first, on_press_second, xpdr_set};
// Code 0000, then the first digit up once and the second twice: 1200.
constexpr uint32_t kVfrEvents[] = {xpdr_set, xpdr_digit1_inc, xpdr_digit2_inc, xpdr_digit2_inc};

// A code change by hand ends the VFR selection.
int32_t step_code_digit(uint32_t event_id) {
    frame::trigger_key_event(event_id);
    vfr_selected = 0;
    return 0;
}

}  // namespace

int32_t GAUGE_CALL code_digit1_click(PixPoint*, uint32_t) { return step_code_digit(xpdr_digit1_inc); }
int32_t GAUGE_CALL code_digit2_click(PixPoint*, uint32_t) { return step_code_digit(xpdr_digit2_inc); }
int32_t GAUGE_CALL code_digit3_click(PixPoint*, uint32_t) { return step_code_digit(xpdr_digit3_inc); }
int32_t GAUGE_CALL code_digit4_click(PixPoint*, uint32_t) { return step_code_digit(xpdr_digit4_inc); }

int32_t GAUGE_CALL vfr_click(PixPoint*, uint32_t) {
    vfr_selected = vfr_selected == 0 ? 1 : 0;
    for (uint32_t event_id : kVfrEvents) frame::trigger_key_event(event_id);
    frame::play_click();
    return 0;
}

int32_t GAUGE_CALL power_click(PixPoint*, uint32_t) {
    for (uint32_t event_id : kPowerEvents) frame::trigger_key_event(event_id);
    power_on = power_on == 0 ? 1 : 0;
    // Switch-on restarts the self-test from the tick count of the last pre-update.
    if (power_on == 1) selftest_start = frame::truncate_to_i32(tick_var.value);
    vfr_selected = 0;
    frame::play_click();
    return 0;
}

}  // namespace tesmora
