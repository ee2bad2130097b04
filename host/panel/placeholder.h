// What a window shows where a gauge line's gauge cannot be drawn (no such module, an XML
// gauge set, a module that fails to load, a gauge name the module does not declare): a
// hatched box at the line's place, labelled with its line and Module!Gauge. It has no mouse
// areas; only its picture is drawn.
#pragma once

#include <string>

#include "host/panel/panel_cfg.h"
#include "host/render/image.h"

namespace host::render {
class TextRenderer;
}

namespace host::panel {

struct Placeholder {
    GaugeLine line;
    render::Rect place;  // in window pixels
    std::string why;     // the warning it stands for, without file and line
};

// The line's size; one side alone gives a square (the gauge's aspect is unknown), no size a
// small box that still holds its label.
render::Rect placeholder_place(const GaugeLine& line);

// Draws `p` onto `window`, clipped to it.
void draw_placeholder(render::Image& window, const Placeholder& p, const render::TextRenderer& text);

}  // namespace host::panel
