// The unit's element chain, in draw order: each element's children list holds the next
// one, and the self-test screen, drawn last over everything, ends the chain.
#include "frame/tables.h"
#include "tesmora/bitmap_ids.h"
#include "tesmora/adf_transponder.h"

namespace tesmora {
namespace {

using frame::IconElement;
using frame::StringElement;

// Describes the unit's picture as constant-initialised tables, linked from the background to the
// self-test screen. Each element joins a place and a bitmap or variable to the callback that works
// out what it shows. To insert or move an element, change the link of its predecessor as well as
// its own, since each link names the element itself and then the next.
constexpr uint32_t kReadoutCyan = 0x00FDF808;  // RGB(8, 248, 253)

// Declared ahead because each link names an element defined further down.
extern StringElement adf_frequency_text, xpdr_code_text;
extern IconElement adf_active_icon, on_button_icon, vfr_button_icon, selftest_screen_icon;

}  // namespace

constinit frame::StaticImage background = frame::static_image(bitmap::faceplate, frame::link_to<background, adf_frequency_text>);

namespace {

// clang-format off
constinit StringElement adf_frequency_text = frame::text_element({.x = 274, .y = 42, .width = 146, .height = 28, .source_token = sim::var::adf_frequency, .colour = kReadoutCyan, .weight = 500, .callback = adf_frequency_cb}, frame::link_to<adf_frequency_text, xpdr_code_text>);
constinit StringElement xpdr_code_text = frame::text_element({.x = 280, .y = 89, .width = 140, .height = 28, .source_token = sim::var::xpdr_code, .colour = kReadoutCyan, .weight = 500, .callback = xpdr_code_cb}, frame::link_to<xpdr_code_text, adf_active_icon>);
constinit IconElement adf_active_icon = frame::icon_element({.x = 130, .y = 37, .first_bitmap = bitmap::adf_active_lamp, .image_count = 2, .callback = adf_active_cb}, frame::link_to<adf_active_icon, on_button_icon>);
constinit IconElement on_button_icon = frame::icon_element({.x = 362, .y = 143, .first_bitmap = bitmap::on_button, .image_count = 2, .callback = on_button_cb}, frame::link_to<on_button_icon, vfr_button_icon>);
// The callback's 0, 1 or 2 selects from three consecutive ids, so 2 shows 0x1702.
constinit IconElement vfr_button_icon = frame::icon_element({.x = 62, .y = 102, .first_bitmap = bitmap::vfr_button, .image_count = 3, .callback = vfr_button_cb}, frame::link_to<vfr_button_icon, selftest_screen_icon>);
// Phases 0 to 6 need seven images, 0x2000 to 0x2006; a further phase would need a larger count.
constinit IconElement selftest_screen_icon = frame::icon_element({.x = 125, .y = 31, .first_bitmap = bitmap::selftest_screen, .image_count = 7, .callback = selftest_screen_cb}, frame::chain_end<selftest_screen_icon>);
// clang-format on

}  // namespace
}  // namespace tesmora
