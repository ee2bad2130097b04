// The ADF/transponder unit's state words, host variables and callbacks.
#pragma once

#include "frame/gauge_frame.h"

namespace tesmora {

using frame::ElementHeader;
using frame::HostVar;
using frame::PixPoint;

// Holds the state that the unit's callbacks share. Clicks change the power and VFR words, the
// button icons show them, and the self-test callback compares the tick variable with the switch-on
// time to choose its image. The service function works on the same words and variables through a
// plan of pointers.
extern int32_t power_on;
extern int32_t vfr_selected;
// Tick count at switch-on, replaced by -100 once the self-test screen has opened.
extern int32_t selftest_start;
extern int32_t selftest_phase;
extern int32_t first_draw_done;

// The four references below name these entries by index, so the order must stay in step.
extern HostVar host_vars[4];
extern HostVar& adf_extended_var;
extern HostVar& adf_signal_var;
extern HostVar& tick_var;
extern HostVar& supply_var;

void GAUGE_CALL service(frame::GaugeHeader* gauge, uint32_t service_code, uint32_t extra);
double GAUGE_CALL selftest_screen_cb(ElementHeader* element);

// Readouts and indicators
double GAUGE_CALL adf_frequency_cb(ElementHeader* element);
double GAUGE_CALL xpdr_code_cb(ElementHeader* element);
double GAUGE_CALL adf_active_cb(ElementHeader* element);
double GAUGE_CALL on_button_cb(ElementHeader* element);
double GAUGE_CALL vfr_button_cb(ElementHeader* element);

// Controls
int32_t GAUGE_CALL code_digit1_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL code_digit2_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL code_digit3_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL code_digit4_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL vfr_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL power_click(PixPoint* position, uint32_t mouse_flags);

extern frame::MouseRect mouse_list[13];
extern frame::StaticImage background;

}  // namespace tesmora
