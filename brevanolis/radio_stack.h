// The radio stack's state words, host variables and callbacks.
#pragma once

#include "frame/gauge_frame.h"

namespace brevanolis {

using frame::ElementHeader;
using frame::HostVar;
using frame::PixPoint;

// 0 or 1, flipped by power_click. Icon callbacks return it directly as an image offset, so other
// values would select images that do not exist.
extern int32_t power_on;
// 0 shows distance and 1 shows speed. Number, label, unit and both buttons of the DME read this
// one word, which keeps them in step.
extern int32_t dme1_speed_mode;
extern int32_t dme2_speed_mode;
// Flipped by atc_click even without power; the key event is sent only when power_on is 1.
extern int32_t atc_selected;
extern int32_t first_draw_done;

// Host values the callbacks need beyond their own element's source. The references below are names
// for fixed slots, so the order of the array matters.
extern HostVar host_vars[11];
extern HostVar& com1_select_var;
extern HostVar& com2_select_var;
extern HostVar& com_both_select_var;
extern HostVar& nav1_signal_var;
extern HostVar& nav2_signal_var;
extern HostVar& dme1_speed_var;
extern HostVar& dme1_distance_var;
extern HostVar& dme2_speed_var;
extern HostVar& dme2_distance_var;
extern HostVar& supply_var;
extern HostVar& heading_var;

// Passes the service code to frame::serve along with this gauge's plan.
void GAUGE_CALL service(frame::GaugeHeader* gauge, uint32_t service_code, uint32_t extra);

// Readouts
double GAUGE_CALL frequency_text_cb(ElementHeader* element);
double GAUGE_CALL ground_speed_cb(ElementHeader* element);
double GAUGE_CALL heading_cb(ElementHeader* element);
double GAUGE_CALL minutes_cb(ElementHeader* element);
// Shows speed or distance depending on dme1_speed_mode.
double GAUGE_CALL dme1_cb(ElementHeader* element);
double GAUGE_CALL dme2_cb(ElementHeader* element);
double GAUGE_CALL nav1_bearing_cb(ElementHeader* element);
double GAUGE_CALL nav2_bearing_cb(ElementHeader* element);
double GAUGE_CALL cdi1_x_cb(ElementHeader* element);
// Sets the hidden state as well as returning a position, as do the other marker callbacks.
double GAUGE_CALL cdi1_y_cb(ElementHeader* element);
double GAUGE_CALL cdi2_x_cb(ElementHeader* element);
double GAUGE_CALL cdi2_y_cb(ElementHeader* element);

// Indicators
double GAUGE_CALL screen_mask_cb(ElementHeader* element);
double GAUGE_CALL on_button_cb(ElementHeader* element);
double GAUGE_CALL dme1_label_cb(ElementHeader* element);
double GAUGE_CALL dme2_label_cb(ElementHeader* element);
double GAUGE_CALL dme1_unit_cb(ElementHeader* element);
double GAUGE_CALL dme2_unit_cb(ElementHeader* element);
double GAUGE_CALL dme1_button_cb(ElementHeader* element);
double GAUGE_CALL knt1_button_cb(ElementHeader* element);
double GAUGE_CALL dme2_button_cb(ElementHeader* element);
double GAUGE_CALL knt2_button_cb(ElementHeader* element);
double GAUGE_CALL atc_button_cb(ElementHeader* element);
double GAUGE_CALL com_active_cb(ElementHeader* element);
double GAUGE_CALL nav_active_cb(ElementHeader* element);

// Controls
int32_t GAUGE_CALL power_click(PixPoint* position, uint32_t mouse_flags);
// Selects a mode rather than toggling it, so clicking the selected button again leaves the mode
// unchanged.
int32_t GAUGE_CALL dme1_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL knt1_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL dme2_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL knt2_click(PixPoint* position, uint32_t mouse_flags);
int32_t GAUGE_CALL atc_click(PixPoint* position, uint32_t mouse_flags);

// Must keep the same length as control_names, which a static_assert in mouse_areas.cpp checks.
extern frame::MouseRect mouse_list[28];
extern frame::StaticImage background;

}  // namespace brevanolis
