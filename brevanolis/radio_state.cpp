// State words, host variable list, service and gauge header of the radio stack.
#include "brevanolis/radio_stack.h"

namespace brevanolis {

int32_t power_on = 0;
int32_t dme1_speed_mode = 0;
int32_t dme2_speed_mode = 0;
int32_t atc_selected = 0;
int32_t first_draw_done = 0;

// The position of each token is what gives the references below their meaning. Inserting one in
// the middle shifts all later slots, so the indices, the array sizes and var_count must be changed
// with it.
HostVar host_vars[11] = {
    {.token = sim::var::com1_selected}, {.token = sim::var::com2_selected}, {.token = sim::var::com_both_selected}, {.token = sim::var::nav1_signal}, {.token = sim::var::nav2_signal}, {.token = sim::var::dme1_speed},
    {.token = sim::var::dme1_distance},  {.token = sim::var::dme2_speed},  {.token = sim::var::dme2_distance},  {.token = sim::var::supply}, {.token = sim::var::heading},
};
// Binding to the slot rather than copying it means callbacks read whatever value the slot holds at
// that moment.
HostVar& com1_select_var = host_vars[0];
HostVar& com2_select_var = host_vars[1];
HostVar& com_both_select_var = host_vars[2];
HostVar& nav1_signal_var = host_vars[3];
HostVar& nav2_signal_var = host_vars[4];
HostVar& dme1_speed_var = host_vars[5];
HostVar& dme1_distance_var = host_vars[6];
HostVar& dme2_speed_var = host_vars[7];
HostVar& dme2_distance_var = host_vars[8];
HostVar& supply_var = host_vars[9];
HostVar& heading_var = host_vars[10];

namespace {
// The plan holds pointers, so frame::serve works on this gauge's own variables and words. A new
// state word that should be reset with the others has to be added to reset_words.
constexpr frame::ServicePlan kServicePlan = {
    .vars = host_vars,
    .var_count = 11,
    .supply = &supply_var,
    .power_on = &power_on,
    .first_draw_done = &first_draw_done,
    .reset_words = {&dme1_speed_mode, &dme2_speed_mode, &power_on, &atc_selected},
};
}  // namespace

void GAUGE_CALL service(frame::GaugeHeader*, uint32_t service_code, uint32_t) {
    frame::serve(kServicePlan, service_code);
}

}  // namespace brevanolis

namespace frame {
// Joins the three entry points of the gauge: the element chain to draw, the mouse list and the
// service function.
constinit GaugeHeader gauge_header = {
    .version = kGaugeHeaderVersion,
    .name = "Brevanolis",
    .root = &brevanolis::background.header,
    .default_size_mm = kDefaultSizeMm,
    .mouse_list = brevanolis::mouse_list,
    .service = brevanolis::service,
    .user_data = 0,
    .parameters = nullptr,
    .usage = nullptr,
    .host_owned = {},
};
}  // namespace frame
