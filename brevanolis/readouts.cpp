// Frequency, heading, speed, DME and bearing texts and the course-deviation markers.
#include "brevanolis/radio_stack.h"
#include "frame/edge.h"
#include "frame/numeric.h"
#include "frame/tables.h"

namespace brevanolis {
namespace {

using frame::SliderElement;
using frame::StringElement;
using frame::to_single;

// Returned whatever the frequency is; the display depends on the text that the callback writes,
// not on this number.
constexpr double kFrequencyResult = 13.0;
constexpr double kKnotsPerMetreSecond = 1.9438;

// Keeps a value within three digits: 1200 becomes 999 and -5 becomes 0.
double clamp_to_readout(double value) {
    if (value > 999.0) value = 999.0;
    if (value < 0.0) value = 0.0;
    return value;
}

// Pads with zeros to three digits, so 7.4 is written as "007". The returned value is not rounded.
double show_whole_number(ElementHeader* element, double value) {
    frame::write_text(frame::element_as<StringElement>(element), "%03.0f", value);
    return value;
}

double own_source(ElementHeader* element) {
    return frame::element_as<StringElement>(element)->source[0].value;
}

// The speed and distance arrive as references to host variables, so one routine serves both DMEs.
// With the mode word at 1, a speed of 142.3 is shown as "142".
double dme_readout(ElementHeader* element, int32_t speed_mode, const HostVar& speed,
                   const HostVar& distance) {
    double raw = speed_mode != 0 ? speed.value : distance.value;
    return show_whole_number(element, clamp_to_readout(to_single(raw)));
}

double bearing_readout(ElementHeader* element, const HostVar& signal) {
    auto* text = frame::element_as<StringElement>(element);
    // Written as a negated comparison so that a NaN signal also hides the text. The text is still
    // updated while hidden.
    frame::set_hidden(element, !(signal.value > 0.0));
    double relative = to_single(text->source[0].value);
    double bearing = to_single(relative + heading_var.value);
    // One subtraction is enough while relative bearing and heading are each at most 360: 200 + 200
    // gives 400, shown as "BRG 040". Exactly 360 is kept and shown as 360.
    if (bearing > 360.0) bearing = to_single(bearing - 360.0);
    frame::write_text(text, "BRG %03.0f", bearing);
    return bearing;
}

// A marker shows whenever its receiver's signal is anything but exactly 0.
void show_marker_unless_no_signal(ElementHeader* element, const HostVar& signal) {
    // This differs from the bearing text: a signal of -1 hides the bearing but leaves the marker
    // visible.
    frame::set_hidden(element, signal.value == 0.0);
}

}  // namespace

// The four low BCD digits of the source follow an implied leading 1: the word 0x2345 is spelled
// "123.45", then parsed and written with two decimals.
double GAUGE_CALL frequency_text_cb(ElementHeader* element) {
    auto* text = frame::element_as<StringElement>(element);
    uint32_t word = frame::bcd_word(text->source[0].value);
    // Each masked digit is at most 15, so the longest spelling takes ten characters plus the
    // terminator and fits.
    char spelled[16];
    wsprintfA(spelled, "1%d%d.%d%d", static_cast<int>((word >> 12) & 15),
              static_cast<int>((word >> 8) & 15), static_cast<int>((word >> 4) & 15),
              static_cast<int>(word & 15));
    double frequency = to_single(atof(spelled));
    frame::write_text(text, "%.2f", frequency);
    return kFrequencyResult;
}

double GAUGE_CALL heading_cb(ElementHeader* element) {
    return show_whole_number(element, to_single(own_source(element)));
}

double GAUGE_CALL ground_speed_cb(ElementHeader* element) {
    // The conversion comes before the clamp, so the 999 limit applies to knots: 100 metres per
    // second becomes 194.38 and shows as "194".
    double knots = to_single(to_single(own_source(element)) * kKnotsPerMetreSecond);
    return show_whole_number(element, clamp_to_readout(knots));
}

double GAUGE_CALL minutes_cb(ElementHeader* element) {
    return show_whole_number(element, clamp_to_readout(to_single(own_source(element))));
}

double GAUGE_CALL dme1_cb(ElementHeader* element) {
    return dme_readout(element, dme1_speed_mode, dme1_speed_var, dme1_distance_var);
}

double GAUGE_CALL dme2_cb(ElementHeader* element) {
    return dme_readout(element, dme2_speed_mode, dme2_speed_var, dme2_distance_var);
}

double GAUGE_CALL nav1_bearing_cb(ElementHeader* element) {
    return bearing_readout(element, nav1_signal_var);
}

double GAUGE_CALL nav2_bearing_cb(ElementHeader* element) {
    return bearing_readout(element, nav2_signal_var);
}

// The x and y callbacks apply the same signal test, so the marker's visibility does not depend on
// which of them runs last.
double GAUGE_CALL cdi1_x_cb(ElementHeader* element) {
    show_marker_unless_no_signal(element, nav1_signal_var);
    return frame::element_as<SliderElement>(element)->x_source.value;
}

double GAUGE_CALL cdi1_y_cb(ElementHeader* element) {
    show_marker_unless_no_signal(element, nav1_signal_var);
    return frame::element_as<SliderElement>(element)->y_source.value;
}

double GAUGE_CALL cdi2_x_cb(ElementHeader* element) {
    show_marker_unless_no_signal(element, nav2_signal_var);
    return frame::element_as<SliderElement>(element)->x_source.value;
}

// The second marker follows the NAV 2 signal alone, so losing NAV 1 does not hide it.
double GAUGE_CALL cdi2_y_cb(ElementHeader* element) {
    show_marker_unless_no_signal(element, nav2_signal_var);
    return frame::element_as<SliderElement>(element)->y_source.value;
}

}  // namespace brevanolis
