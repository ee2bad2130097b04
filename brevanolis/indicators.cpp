// Icon callbacks: screen mask, lamps, labels, units and button images.
#include "brevanolis/radio_stack.h"

namespace brevanolis {
namespace {

// The values are offsets from an icon's first bitmap id and must match the order raised, pressed,
// pressed unlit in bitmap_ids.h.
enum ButtonImage : int32_t { kButtonUp = 0, kButtonLit = 1, kButtonUnlit = 2 };

// A button that is not selected looks the same with or without power, so power matters only after
// the first test. Selected gives 1 with power and 2 without.
double selector_button(bool selected) {
    if (!selected) return kButtonUp;
    return power_on != 0 ? kButtonLit : kButtonUnlit;
}

}  // namespace

// The state word is itself the image offset, so it must stay 0 or 1 for these two-image icons.
double GAUGE_CALL screen_mask_cb(ElementHeader*) { return power_on; }
double GAUGE_CALL on_button_cb(ElementHeader*) { return power_on; }
double GAUGE_CALL dme1_label_cb(ElementHeader*) { return dme1_speed_mode; }
double GAUGE_CALL dme2_label_cb(ElementHeader*) { return dme2_speed_mode; }
double GAUGE_CALL dme1_unit_cb(ElementHeader*) { return dme1_speed_mode; }
double GAUGE_CALL dme2_unit_cb(ElementHeader*) { return dme2_speed_mode; }

// DME and KNT test the same word for 0 and 1, so the two buttons of a pair are never both shown
// pressed.
double GAUGE_CALL dme1_button_cb(ElementHeader*) { return selector_button(dme1_speed_mode == 0); }
double GAUGE_CALL knt1_button_cb(ElementHeader*) { return selector_button(dme1_speed_mode == 1); }
double GAUGE_CALL dme2_button_cb(ElementHeader*) { return selector_button(dme2_speed_mode == 0); }
double GAUGE_CALL knt2_button_cb(ElementHeader*) { return selector_button(dme2_speed_mode == 1); }

double GAUGE_CALL atc_button_cb(ElementHeader*) {
    if (power_on != 0) return atc_selected;
    // Without power, a selected ATC button takes image 2; otherwise the word, normally 0, passes
    // through as the raised image.
    return atc_selected == 1 ? kButtonUnlit : atc_selected;
}

// Later tests overwrite earlier ones: the last selected radio wins.
double GAUGE_CALL com_active_cb(ElementHeader*) {
    int32_t index = 0;
    if (com1_select_var.value == 1.0) index = 1;
    if (com2_select_var.value == 1.0) index = 2;
    if (com_both_select_var.value == 1.0) index = 3;
    return index;
}

// The tests exclude each other, so their order does not matter. Signals of 40 and 0 give 1, 40 and
// 25 give 3; a negative value on either receiver matches no test and gives 0.
double GAUGE_CALL nav_active_cb(ElementHeader*) {
    double nav1 = nav1_signal_var.value;
    double nav2 = nav2_signal_var.value;
    if (nav1 > 0.0 && nav2 == 0.0) return 1;
    if (nav1 == 0.0 && nav2 > 0.0) return 2;
    if (nav1 > 0.0 && nav2 > 0.0) return 3;
    return 0;
}

}  // namespace brevanolis
