// Icon callbacks of the ACT lamp and the ON and VFR buttons.
#include "tesmora/adf_transponder.h"

namespace tesmora {
namespace {
enum VfrImage : int32_t { kVfrPressedUnlit = 2 };
}  // namespace

// A NaN compares unequal, so it lights the lamp.
double GAUGE_CALL adf_active_cb(ElementHeader*) { return adf_signal_var.value == 0.0 ? 0 : 1; }

double GAUGE_CALL on_button_cb(ElementHeader*) { return power_on; }

double GAUGE_CALL vfr_button_cb(ElementHeader*) {
    if (vfr_selected == 1 && power_on == 0) return kVfrPressedUnlit;
    return vfr_selected;
}

}  // namespace tesmora
