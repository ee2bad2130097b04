// State words, host variable list, service, the timed self-test and the gauge header of
// the ADF/transponder unit.
#include "frame/numeric.h"
#include "tesmora/adf_transponder.h"

namespace tesmora {

int32_t power_on = 0;
int32_t vfr_selected = 0;
int32_t selftest_start = 0;
int32_t selftest_phase = 0;
int32_t first_draw_done = 0;

HostVar host_vars[4] = {{.token = sim::var::adf_extended}, {.token = sim::var::adf_signal}, {.token = sim::var::tick_count}, {.token = sim::var::supply}};
HostVar& adf_extended_var = host_vars[0];
HostVar& adf_signal_var = host_vars[1];
HostVar& tick_var = host_vars[2];
HostVar& supply_var = host_vars[3];

namespace {

constexpr frame::ServicePlan kServicePlan = {
    .vars = host_vars,
    .var_count = 4,
    .supply = &supply_var,
    .power_on = &power_on,
    .first_draw_done = &first_draw_done,
    .reset_words = {&power_on, &vfr_selected, &selftest_start, &selftest_phase},
};

struct SelftestStep {
    int32_t ticks;  // since switch-on
    int32_t phase;
};

// Tested in this order, so the smallest threshold above the tick count decides.
constexpr SelftestStep kSelftestSteps[] = {{40, 6}, {36, 5}, {21, 4}, {18, 3},
                                           {15, 2}, {12, 1}, {9, 0}};
constexpr int32_t kScreenOpen = 6;
#ifndef TESMORA_LADDER_ONLY
// The ladder alone opens the screen only when an evaluation lands 36 to 39 ticks after
// switch-on; a slow frame rate or one stall would leave the splash up for good. So from
// here on a unit that is on is open, whenever the evaluation comes. (The tests' fixture
// TesmoraLadder is built without this, to show the sweep finding it.)
constexpr int64_t kOpenAfterTicks = 36;
#endif
// Every threshold from the mark is -60 or less, so the screen stays open afterwards.
constexpr int32_t kSelftestDone = -100;

}  // namespace

void GAUGE_CALL service(frame::GaugeHeader*, uint32_t service_code, uint32_t) {
    frame::serve(kServicePlan, service_code);
}

double GAUGE_CALL selftest_screen_cb(ElementHeader*) {
    double now = tick_var.value;
    for (const SelftestStep& step : kSelftestSteps) {
        // A NaN tick passes no test; the sum wraps like the 32-bit word it is.
        if (now < static_cast<double>(frame::wrapping_add(selftest_start, step.ticks)))
            selftest_phase = step.phase;
    }
#ifndef TESMORA_LADDER_ONLY
    // Exact 64-bit sum, so a start near the top of the range cannot wrap into an early opening.
    const double open_from = static_cast<double>(static_cast<int64_t>(selftest_start) + kOpenAfterTicks);
    if (power_on != 0 && now >= open_from) selftest_phase = kScreenOpen;
#endif
    int32_t image = power_on != 0 ? selftest_phase : 0;
    if (image == kScreenOpen) selftest_start = kSelftestDone;
    return image;
}

}  // namespace tesmora

namespace frame {
constinit GaugeHeader gauge_header = {
    .version = kGaugeHeaderVersion,
#ifdef TESMORA_LADDER_ONLY
    .name = "TesmoraLadder",  // the host keys a gauge's names by it, as by the file name
#else
    .name = "TESMORA",
#endif
    .root = &tesmora::background.header,
    .default_size_mm = kDefaultSizeMm,
    .mouse_list = tesmora::mouse_list,
    .service = tesmora::service,
    .user_data = 0,
    .parameters = nullptr,
    .usage = nullptr,
    .host_owned = {},
};
}  // namespace frame
