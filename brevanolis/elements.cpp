/*
 * Builds the radio stack's picture as one linked chain of constant tables, starting at the
 * faceplate that the gauge header uses as its root. The tables hold positions, sources, colours
 * and bitmap ids, while the callbacks they name write the text, choose the image or give the
 * marker its offset. Control passes along the links, so an element that no other element links to
 * is not reached. The definitions are constinit because the module has no runtime start-up that
 * could run initialisers, so each value must be complete at compile time.
 */
#include "brevanolis/bitmap_ids.h"
// The radio stack's element chain, in draw order: each element's children list holds
// the next one, and the screen mask, drawn last, ends the chain.
#include "brevanolis/bitmap_ids.h"
#include "brevanolis/radio_stack.h"
#include "frame/tables.h"

namespace brevanolis {
namespace {

using frame::IconElement;
using frame::SliderElement;
using frame::StringElement;

// Colours are packed with red in the lowest byte: 0x09 is red 9, 0xF8 is green 248 and 0xFD is
// blue 253. Writing them in the usual RRGGBB order would swap red and blue.
constexpr uint32_t kActiveCyan = 0x00FDF809;   // RGB(9, 248, 253)
constexpr uint32_t kStandbyBlue = 0x00E80300;  // RGB(0, 3, 232)
constexpr uint32_t kBearingCyan = 0x00FFFF80;  // RGB(128, 255, 255)
// This is 45.5 / 127, so a deflection of 64 gives about 22.9 pixels. It has to change if the
// deviation scale on the faceplate is drawn at another width.
constexpr double kCdiPixelsPerUnit = 0.358267716535433;  // 45.5 pixels at full deflection 127

// Each definition below names its successor, which is defined further down, so all the elements
// are declared first. A new element needs a declaration here as well as its place in the links.
extern StringElement com1_active_text, com1_standby_text, nav1_active_text, nav1_standby_text,
    com2_active_text, com2_standby_text, nav2_active_text, nav2_standby_text, ground_speed_text,
    heading_text, dme1_text, minutes_text, dme2_text, nav1_bearing_text, nav2_bearing_text;
extern IconElement com_active_icon, nav_active_icon, dme1_label_icon, dme2_label_icon,
    dme1_unit_icon, dme2_unit_icon, on_button_icon, dme1_button_icon, knt1_button_icon,
    dme2_button_icon, knt2_button_icon, atc_button_icon, screen_mask_icon;
extern SliderElement cdi1_marker, cdi2_marker;

}  // namespace

// Stands outside the unnamed namespace because the gauge header in radio_state.cpp refers to it by
// name. The rest of the chain is reached through its link and can stay private to this file.
constinit frame::StaticImage background = frame::static_image(bitmap::faceplate, frame::link_to<background, com1_active_text>);

namespace {

// clang-format off
constinit StringElement com1_active_text = frame::text_element({.x = 110, .y = 63, .width = 310, .height = 26, .source_token = sim::var::com1_active, .colour = kActiveCyan, .weight = 600, .callback = frequency_text_cb}, frame::link_to<com1_active_text, com1_standby_text>);
// To insert an element after this one, point this link at the new element and let the new element
// link to the old successor. Every text box in the chain ends at x = 420 (here 95 + 325), so
// moving one sideways means changing its width too.
constinit StringElement com1_standby_text = frame::text_element({.x = 95, .y = 101, .width = 325, .height = 26, .source_token = sim::var::com1_standby, .colour = kStandbyBlue, .weight = 600, .callback = frequency_text_cb}, frame::link_to<com1_standby_text, nav1_active_text>);
constinit StringElement nav1_active_text = frame::text_element({.x = 108, .y = 198, .width = 312, .height = 26, .source_token = sim::var::nav1_active, .colour = kActiveCyan, .weight = 600, .callback = frequency_text_cb}, frame::link_to<nav1_active_text, nav1_standby_text>);
constinit StringElement nav1_standby_text = frame::text_element({.x = 95, .y = 247, .width = 325, .height = 26, .source_token = sim::var::nav1_standby, .colour = kStandbyBlue, .weight = 600, .callback = frequency_text_cb}, frame::link_to<nav1_standby_text, com2_active_text>);
// COM 2 shares its rows with COM 1, y = 63 for active and y = 101 for standby. The COM 1 boxes
// also reach to x = 420 and so overlap this one.
constinit StringElement com2_active_text = frame::text_element({.x = 300, .y = 63, .width = 120, .height = 26, .source_token = sim::var::com2_active, .colour = kActiveCyan, .weight = 600, .callback = frequency_text_cb}, frame::link_to<com2_active_text, com2_standby_text>);
constinit StringElement com2_standby_text = frame::text_element({.x = 287, .y = 101, .width = 133, .height = 26, .source_token = sim::var::com2_standby, .colour = kStandbyBlue, .weight = 600, .callback = frequency_text_cb}, frame::link_to<com2_standby_text, nav2_active_text>);
constinit StringElement nav2_active_text = frame::text_element({.x = 300, .y = 198, .width = 120, .height = 26, .source_token = sim::var::nav2_active, .colour = kActiveCyan, .weight = 600, .callback = frequency_text_cb}, frame::link_to<nav2_active_text, nav2_standby_text>);
constinit StringElement nav2_standby_text = frame::text_element({.x = 287, .y = 247, .width = 133, .height = 26, .source_token = sim::var::nav2_standby, .colour = kStandbyBlue, .weight = 600, .callback = frequency_text_cb}, frame::link_to<nav2_standby_text, com_active_icon>);
// The callback's result is an offset from first_bitmap: 2 picks 0x2402, the COM2 image.
// image_count must cover the highest result, here 3 for both radios, hence four images.
constinit IconElement com_active_icon = frame::icon_element({.x = 209, .y = 44, .first_bitmap = bitmap::com_active_lamp, .image_count = 4, .callback = com_active_cb}, frame::link_to<com_active_icon, nav_active_icon>);
constinit IconElement nav_active_icon = frame::icon_element({.x = 209, .y = 236, .first_bitmap = bitmap::nav_active_lamp, .image_count = 4, .callback = nav_active_cb}, frame::link_to<nav_active_icon, ground_speed_text>);
// The source arrives in metres per second as far as the callback is concerned: it multiplies by
// 1.9438 to show knots. Another source token would need a callback with a matching conversion.
constinit StringElement ground_speed_text = frame::text_element({.x = 243, .y = 181, .width = 177, .height = 26, .source_token = sim::var::ground_speed, .colour = kActiveCyan, .weight = 500, .callback = ground_speed_cb}, frame::link_to<ground_speed_text, heading_text>);
constinit StringElement heading_text = frame::text_element({.x = 228, .y = 116, .width = 192, .height = 26, .source_token = sim::var::heading, .colour = kActiveCyan, .weight = 500, .callback = heading_cb}, frame::link_to<heading_text, dme1_text>);
// The callback chooses between the speed and distance entries of host_vars, because the one source
// of a text element cannot supply both. Changing the token here therefore does not change the
// number shown.
constinit StringElement dme1_text = frame::text_element({.x = 132, .y = 220, .width = 288, .height = 26, .source_token = sim::var::dme1_distance, .colour = kActiveCyan, .weight = 500, .callback = dme1_cb}, frame::link_to<dme1_text, minutes_text>);
constinit StringElement minutes_text = frame::text_element({.x = 243, .y = 202, .width = 177, .height = 26, .source_token = sim::var::minutes, .colour = kActiveCyan, .weight = 500, .callback = minutes_cb}, frame::link_to<minutes_text, dme2_text>);
constinit StringElement dme2_text = frame::text_element({.x = 324, .y = 220, .width = 96, .height = 26, .source_token = sim::var::dme2_distance, .colour = kActiveCyan, .weight = 400, .callback = dme2_cb}, frame::link_to<dme2_text, dme1_label_icon>);
// Label and unit follow the same mode word as the number in dme1_text. In speed mode the word is
// 1, so the label is 0x3201 ("SPD") and the unit 0x2101 ("KT"); in distance mode they are "DME"
// and "NM".
constinit IconElement dme1_label_icon = frame::icon_element({.x = 98, .y = 226, .first_bitmap = bitmap::dme_label, .image_count = 2, .callback = dme1_label_cb}, frame::link_to<dme1_label_icon, dme2_label_icon>);
constinit IconElement dme2_label_icon = frame::icon_element({.x = 290, .y = 226, .first_bitmap = bitmap::dme_label, .image_count = 2, .callback = dme2_label_cb}, frame::link_to<dme2_label_icon, dme1_unit_icon>);
constinit IconElement dme1_unit_icon = frame::icon_element({.x = 178, .y = 226, .first_bitmap = bitmap::dme_unit, .image_count = 2, .callback = dme1_unit_cb}, frame::link_to<dme1_unit_icon, dme2_unit_icon>);
constinit IconElement dme2_unit_icon = frame::icon_element({.x = 368, .y = 226, .first_bitmap = bitmap::dme_unit, .image_count = 2, .callback = dme2_unit_cb}, frame::link_to<dme2_unit_icon, on_button_icon>);
// The area that reacts to the mouse is a separate entry in mouse_list, at (355, 327) for this
// button. Moving the picture does not move it, so the two have to be changed together; the same
// holds for the other buttons.
constinit IconElement on_button_icon = frame::icon_element({.x = 356, .y = 328, .first_bitmap = bitmap::on_button, .image_count = 2, .callback = on_button_cb}, frame::link_to<on_button_icon, cdi1_marker>);
// Only the x axis is given a token and a scale here. The y callback still matters, as it sets the
// marker's hidden state just as the x callback does.
constinit SliderElement cdi1_marker = frame::slider_element({.x = 144, .y = 148, .bitmap = bitmap::cdi_marker, .x_token = sim::var::cdi1_deflection, .x_scale = kCdiPixelsPerUnit, .x_callback = cdi1_x_cb, .y_callback = cdi1_y_cb}, frame::link_to<cdi1_marker, cdi2_marker>);
constinit SliderElement cdi2_marker = frame::slider_element({.x = 335, .y = 148, .bitmap = bitmap::cdi_marker, .x_token = sim::var::cdi2_deflection, .x_scale = kCdiPixelsPerUnit, .x_callback = cdi2_x_cb, .y_callback = cdi2_y_cb}, frame::link_to<cdi2_marker, nav1_bearing_text>);
// The callback hides this text unless the receiver's signal is above 0, and adds the heading to
// the source value before writing it.
constinit StringElement nav1_bearing_text = frame::text_element({.x = 136, .y = 162, .width = 284, .height = 24, .source_token = sim::var::nav1_bearing, .colour = kBearingCyan, .weight = 300, .callback = nav1_bearing_cb}, frame::link_to<nav1_bearing_text, nav2_bearing_text>);
constinit StringElement nav2_bearing_text = frame::text_element({.x = 324, .y = 162, .width = 96, .height = 24, .source_token = sim::var::nav2_bearing, .colour = kBearingCyan, .weight = 300, .callback = nav2_bearing_cb}, frame::link_to<nav2_bearing_text, dme1_button_icon>);
// The selector buttons have three images, not two: a selected button stays pressed when the power
// is off but shows its unlit picture, offset 2. For this button that is 0x3402.
constinit IconElement dme1_button_icon = frame::icon_element({.x = 74, .y = 293, .first_bitmap = bitmap::dme1_button, .image_count = 3, .callback = dme1_button_cb}, frame::link_to<dme1_button_icon, knt1_button_icon>);
constinit IconElement knt1_button_icon = frame::icon_element({.x = 142, .y = 293, .first_bitmap = bitmap::knt1_button, .image_count = 3, .callback = knt1_button_cb}, frame::link_to<knt1_button_icon, dme2_button_icon>);
constinit IconElement dme2_button_icon = frame::icon_element({.x = 285, .y = 293, .first_bitmap = bitmap::dme2_button, .image_count = 3, .callback = dme2_button_cb}, frame::link_to<dme2_button_icon, knt2_button_icon>);
constinit IconElement knt2_button_icon = frame::icon_element({.x = 351, .y = 293, .first_bitmap = bitmap::knt2_button, .image_count = 3, .callback = knt2_button_cb}, frame::link_to<knt2_button_icon, atc_button_icon>);
constinit IconElement atc_button_icon = frame::icon_element({.x = 226, .y = 295, .first_bitmap = bitmap::atc_button, .image_count = 3, .callback = atc_button_cb}, frame::link_to<atc_button_icon, screen_mask_icon>);
// Must stay last. The readout callbacks do not test power_on and keep writing their values, so it
// is this image, grey at offset 0 and clear at offset 1, drawn over them that makes the screen
// look off.
constinit IconElement screen_mask_icon = frame::icon_element({.x = 92, .y = 34, .first_bitmap = bitmap::screen_mask, .image_count = 2, .callback = screen_mask_cb}, frame::chain_end<screen_mask_icon>);
// clang-format on

}  // namespace
}  // namespace brevanolis
