// Painted panel parts shared by both units: the metal plate, screws, push keys,
// tuning knobs, nameplates and the recessed display bezel.
#pragma once

#include <string_view>

#include "art/raster.h"
#include "art/text.h"

namespace art {

namespace colour {
inline constexpr Rgb panel_top{64, 66, 70};
inline constexpr Rgb panel_bottom{42, 44, 48};
inline constexpr Rgb engraving{214, 216, 220};     // white panel lettering
inline constexpr Rgb label_grey{200, 202, 206};    // unlit key label
inline constexpr Rgb key_white{244, 244, 244};     // unlit key label, white style
inline constexpr Rgb border_black{2, 2, 2};        // shows as black (pure black would not draw)
}  // namespace colour

// The plate: vertical gradient with bevelled edges.
void panel_plate(Canvas& c);

// A countersunk cross-head screw centred on a pixel.
void screw(Canvas& c, int px, int py);

enum class KeyState { raised, pressed };

struct KeyLook {
    Rgb label = colour::label_grey;
    int text_size = 10;
    int radius = 2;
};

// A rectangular push key with its face on the box. Raised: top highlight, drop shadow.
// Pressed: no highlight or shadow, face one pixel in and darker. The recess around the
// key is painted by key_recess() beforehand, so it is the same in both states.
void key_recess(Canvas& c, Box face);
void key(Canvas& c, const Fonts& f, Box face, std::string_view label, KeyState state, const KeyLook& look);

// Pixels a key may change between its states: the face grown by this margin.
inline constexpr int kKeyMargin = 3;

// A small arrow head, pointing up or down, centred at (x, y).
void arrow_head(Canvas& c, double x, double y, double half_width, double height, bool up, Rgbf colour);

// A tuning knob: knurled skirt, smooth cap, and arrow marks in its four quarters telling
// which area steps up and which steps down.
void tuning_knob(Canvas& c, double cx, double cy, double radius, bool arrows);

// A rotary selector with a pointer line towards the given angle (degrees, 0 = up,
// clockwise).
void selector_knob(Canvas& c, double cx, double cy, double radius, double pointer_deg);

// A recessed nameplate with engraved lettering.
void nameplate(Canvas& c, const Fonts& f, Box b, std::string_view text, int size);

// The bevelled surround of a display window; the window itself is filled by the caller.
void display_bezel(Canvas& c, Box window, int margin);

}  // namespace art
