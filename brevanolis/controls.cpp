// Mouse handlers of the radio stack. Knob areas and STBY buttons forward one key event
// each through frame::send_key_event; the handlers here change state words.
#include "brevanolis/radio_stack.h"

namespace brevanolis {
namespace {

int32_t select_dme_mode(int32_t& mode_word, int32_t mode) {
    mode_word = mode;
    frame::play_click();
    return 0;
}
}  // namespace

int32_t GAUGE_CALL power_click(PixPoint*, uint32_t) {
    power_on = power_on == 0 ? 1 : 0;
    frame::play_click();
    return 0;
}

int32_t GAUGE_CALL dme1_click(PixPoint*, uint32_t) { return select_dme_mode(dme1_speed_mode, 0); }
int32_t GAUGE_CALL knt1_click(PixPoint*, uint32_t) { return select_dme_mode(dme1_speed_mode, 1); }
int32_t GAUGE_CALL dme2_click(PixPoint*, uint32_t) { return select_dme_mode(dme2_speed_mode, 0); }
int32_t GAUGE_CALL knt2_click(PixPoint*, uint32_t) { return select_dme_mode(dme2_speed_mode, 1); }

int32_t GAUGE_CALL atc_click(PixPoint*, uint32_t) {
    atc_selected = atc_selected == 0 ? 1 : 0;
    if (power_on == 1) frame::trigger_key_event(sim::key::atc_menu);
    frame::play_click();
    return 0;
}

}  // namespace brevanolis
