/*
 * Paints the hardware of a panel onto a canvas: plate, screws, keys, knobs, nameplate and display
 * frame. Most shapes are small functions handed to paint, which work out where a point lies in the
 * shape and return a colour, a translucent shadow or nothing. Later paint covers earlier paint, so
 * the order runs from back to front: plate, then recess, then key. Light comes from the upper
 * left, and boxes include their last pixel, hence the + 1 on right and bottom edges.
 */
#include "art/panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

namespace {
constexpr Rgbf kHighlight{255, 255, 255};
constexpr Rgbf kShadow{0, 0, 0};

float clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }

// Lambert-like term for a surface normal (nx, ny) under light from the upper left.
double lit(double nx, double ny) {
    constexpr double lx = -0.45, ly = -0.89;
    // y grows downwards, so a normal pointing up, (0, -1), gives 0.89; surfaces turned away would
    // be negative and are held at 0.
    return std::max(0.0, nx * lx + ny * ly);
}
}  // namespace

void panel_plate(Canvas& c) {
    Box all{0, 0, c.width() - 1, c.height() - 1};
    vertical_gradient(c, all, colour::panel_top, colour::panel_bottom);
    bevel(c, all, kHighlight, kShadow, 0.22f, 2);
    c.outline(all, Rgb{24, 25, 27});
}

void screw(Canvas& c, int px, int py) {
    const double cx = px + 0.5, cy = py + 0.5, r = 4.2;
    paint(c, {px - 6, py - 6, px + 6, py + 6}, [=](double x, double y) -> std::optional<Sample> {
        double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
        if (d > r + 0.8) return std::nullopt;
        if (d > r) return Sample{kShadow, 0.35f};  // countersink shadow
        double t = lit(dx / r, dy / r);
        // The factor d / r flattens the shading in the middle: the mix is 0.2 at the centre and
        // grows towards the rim on the lit side.
        Rgbf base = mix(Rgbf{78, 80, 84}, Rgbf{150, 152, 156}, float(0.2 + 0.8 * t * (d / r)));
        // Distance to the nearer of the two diagonals, which makes a cross-shaped slot; 0.7 is
        // half its width.
        double slot = std::min(std::abs(dx - dy), std::abs(dx + dy)) / std::numbers::sqrt2;
        if (slot < 0.7 && d < r - 0.9) return Sample{{36, 37, 40}};
        return Sample{base};
    });
}

void key_recess(Canvas& c, Box face) {
    // Two pixels wider than the face all round, room enough for the shadow (shifted 1, 2) and the
    // pressed body (shifted 1, 1) that key paints. Call this before key, or it covers the key.
    Box well = face.grown(2);
    paint(c, well.grown(1), [=](double x, double y) -> std::optional<Sample> {
        double d = rounded_box_distance(x, y, well.x0, well.y0, well.x1 + 1, well.y1 + 1, 3.0);
        if (d > 0.0) return std::nullopt;
        return Sample{{22, 23, 25}};
    });
}

void key(Canvas& c, const Fonts& f, Box face, std::string_view label, KeyState state, const KeyLook& look) {
    const bool raised = state == KeyState::raised;
    const Box body = raised ? face : face.shifted(1, 1);
    const double r = look.radius;
    if (raised) {  // drop shadow to the lower right, inside the recess
        Box sh = face.shifted(1, 2);
        paint(c, sh.grown(1), [=](double x, double y) -> std::optional<Sample> {
            double d = rounded_box_distance(x, y, sh.x0, sh.y0, sh.x1 + 1, sh.y1 + 1, r);
            if (d > 0.0) return std::nullopt;
            return Sample{kShadow, 0.55f};
        });
    } else {  // pressed: the recess shows a shadow line at the top left
        // The body moves by one pixel, which bares the face's first row and column; the two dark
        // lines fill them.
        c.fill({face.x0, face.y0, face.x1 + 1, face.y0}, Rgb{14, 14, 16});
        c.fill({face.x0, face.y0, face.x0, face.y1 + 1}, Rgb{14, 14, 16});
    }
    const Rgbf top = raised ? Rgbf{98, 100, 106} : Rgbf{70, 72, 77};
    const Rgbf bottom = raised ? Rgbf{62, 64, 69} : Rgbf{56, 58, 62};
    const double h = body.height();
    paint(c, body.grown(1), [=](double x, double y) -> std::optional<Sample> {
        double d = rounded_box_distance(x, y, body.x0, body.y0, body.x1 + 1, body.y1 + 1, r);
        if (d > 0.0) return std::nullopt;
        Rgbf col = mix(top, bottom, clamp01((y - body.y0) / h));
        if (d > -1.0) {  // rim: lit above and left when raised, shaded below and right
            const bool upper_left = (y - body.y0) < 1.0 || (x - body.x0) < 1.0;
            if (upper_left && raised) col = mix(col, kHighlight, 0.35f);
            else if (!upper_left) col = mix(col, kShadow, 0.35f);
        }
        return Sample{col};
    });
    Mask m = f.render(label, look.text_size, Weight::bold);
    // Centred on body rather than face, so the label moves with a pressed key.
    draw_mask(c, m, centred_x(m, body), centred_y(m, body), to_f(look.label));
}

void arrow_head(Canvas& c, double x, double y, double hw, double height, bool up, Rgbf colour) {
    Box area{int(x - hw) - 1, int(y - height) - 1, int(x + hw) + 1, int(y + height) + 1};
    paint(c, area, [=](double px, double py) -> std::optional<Sample> {
        // t runs from 0 at the tip to 1 at the base and scales the half width. Pointing up with y
        // = 10 and height = 8, the tip is at 6, so py = 8 gives t = 0.25 and a quarter of hw.
        double t = up ? (py - (y - height / 2)) / height : ((y + height / 2) - py) / height;
        if (t < 0.0 || t > 1.0) return std::nullopt;
        if (std::abs(px - x) > hw * t) return std::nullopt;
        return Sample{colour};
    });
}

void tuning_knob(Canvas& c, double cx, double cy, double R, bool arrows) {
    // Radius of the cap. With R = 24 it is 14.88; the dark gap follows up to 16.48 and the ridged
    // skirt from there to 24.
    const double cap = R * 0.62;
    // Extra room to the right and below, because the shadow circle is shifted by (1.5, 2.5) and is
    // 2 larger in radius than the knob.
    Box area{int(cx - R) - 3, int(cy - R) - 3, int(cx + R) + 4, int(cy + R) + 5};
    // Soft shadow on the plate.
    paint(c, area, [=](double x, double y) -> std::optional<Sample> {
        double d = std::hypot(x - cx - 1.5, y - cy - 2.5);
        if (d > R + 2.0) return std::nullopt;
        return Sample{kShadow, 0.5f * clamp01((R + 2.0 - d) / 3.0)};
    });
    paint(c, area, [=](double x, double y) -> std::optional<Sample> {
        double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
        if (d > R) return std::nullopt;
        double nx = dx / std::max(d, 1e-9), ny = dy / std::max(d, 1e-9);
        if (d > cap + 1.6) {  // knurled skirt
            double angle = std::atan2(dy, dx);
            // Forty ridges around the circle; a whole number makes the pattern meet where atan2
            // jumps from pi to -pi.
            double ridge = 0.5 + 0.5 * std::cos(angle * 40.0);
            double light = lit(nx, ny);
            Rgbf col = mix(Rgbf{30, 31, 34}, Rgbf{118, 120, 125}, float(0.18 + 0.62 * light));
            col = scale(col, float(0.72 + 0.28 * ridge));
            if (d > R - 1.0) col = mix(col, Rgbf{20, 20, 22}, 0.5f);
            return Sample{col};
        }
        if (d > cap) return Sample{{18, 18, 20}};  // gap between skirt and cap
        // Cap: brushed top lit from above, bevelled rim.
        Rgbf col = mix(Rgbf{112, 114, 119}, Rgbf{62, 64, 68}, clamp01((dy + cap) / (2 * cap)));
        if (d > cap - 1.5) col = mix(col, lit(nx, ny) > 0.3 ? kHighlight : kShadow, 0.3f);
        return Sample{col};
    });
    // selector_knob needs the bare cap, as it paints a pointer there itself.
    if (!arrows) return;
    // A parting groove across the cap, and the arrows in the four quarters.
    paint(c, {int(cx - cap), int(cy) - 1, int(cx + cap) + 1, int(cy) + 1},
          [=](double x, double y) -> std::optional<Sample> {
              double dx = x - cx, dy = y - cy;
              if (std::hypot(dx, dy) > cap - 1.5 || std::abs(dy) > 0.5) return std::nullopt;
              return Sample{{30, 31, 34}};
          });
    const double ax = cap * 0.5, ay = cap * 0.48, hw = cap * 0.26, ah = cap * 0.34;
    const Rgbf mark{235, 236, 238};
    arrow_head(c, cx - ax, cy - ay, hw, ah, true, mark);
    arrow_head(c, cx + ax, cy - ay, hw, ah, true, mark);
    arrow_head(c, cx - ax, cy + ay, hw, ah, false, mark);
    arrow_head(c, cx + ax, cy + ay, hw, ah, false, mark);
}

void selector_knob(Canvas& c, double cx, double cy, double R, double pointer_deg) {
    tuning_knob(c, cx, cy, R, false);
    const double a = pointer_deg * std::numbers::pi / 180.0;
    // Unit vector of the pointer: 0 degrees gives (0, -1), up, and 90 gives (1, 0), right, so
    // angles run clockwise.
    const double ux = std::sin(a), uy = -std::cos(a);
    const double cap = R * 0.62;
    paint(c, {int(cx - R), int(cy - R), int(cx + R) + 1, int(cy + R) + 1},
          [=](double x, double y) -> std::optional<Sample> {
              double dx = x - cx, dy = y - cy;
              // Splits the offset into the distance along the pointer and the distance beside it.
              // The lower bound on along is positive, so the line shows on one side of the centre
              // only, from 0.15 * cap to 1.5 short of the cap's edge, 1.8 wide.
              double along = dx * ux + dy * uy, across = std::abs(dx * uy - dy * ux);
              if (along < cap * 0.15 || along > cap - 1.5 || across > 0.9) return std::nullopt;
              return Sample{{240, 240, 240}};
          });
}

void nameplate(Canvas& c, const Fonts& f, Box b, std::string_view text, int size) {
    paint(c, b.grown(1), [=](double x, double y) -> std::optional<Sample> {
        double d = rounded_box_distance(x, y, b.x0, b.y0, b.x1 + 1, b.y1 + 1, 2.0);
        if (d > 0.0) return std::nullopt;
        Rgbf col = mix(Rgbf{34, 35, 38}, Rgbf{28, 29, 31}, clamp01((y - b.y0) / b.height()));
        if (d > -1.0) {  // recessed: shaded top and left edges, lit bottom and right
            const bool upper_left = (y - b.y0) < 1.0 || (x - b.x0) < 1.0;
            col = upper_left ? Rgbf{16, 16, 18} : Rgbf{96, 98, 103};
        }
        return Sample{col};
    });
    Mask m = f.render(text, size, Weight::bold, 2);
    draw_mask(c, m, centred_x(m, b), centred_y(m, b), to_f(colour::engraving));
}

void display_bezel(Canvas& c, Box window, int margin) {
    const Box outer = window.grown(margin);
    const Shader wall = [=](double x, double y) -> std::optional<Sample> {
        double d = rounded_box_distance(x, y, outer.x0, outer.y0, outer.x1 + 1, outer.y1 + 1, 4.0);
        if (d > 0.0) return std::nullopt;
        // Sloped walls: the top and left catch the shadow, the bottom and right the light.
        double fy = (y - outer.cy()) / (outer.height() * 0.5), fx = (x - outer.cx()) / (outer.width() * 0.5);
        Rgbf col = mix(Rgbf{24, 25, 27}, Rgbf{58, 60, 64}, clamp01(0.5 + 0.5 * std::max(fx, fy)));
        // Thin highlight on the outermost pixel of the upper half; the test on x keeps it off the
        // right wall.
        if (d > -1.0 && y < outer.cy() && x < outer.x1 - 3) col = mix(col, kHighlight, 0.12f);
        return Sample{col};
    };
    // Only the walls; the caller fills the window.
    const Box o = outer.grown(1);
    // Four strips without overlap: the top and bottom ones span the full width with the corners,
    // the side ones cover just the window's rows.
    paint(c, {o.x0, o.y0, o.x1, window.y0 - 1}, wall);
    paint(c, {o.x0, window.y1 + 1, o.x1, o.y1}, wall);
    paint(c, {o.x0, window.y0, window.x0 - 1, window.y1}, wall);
    paint(c, {window.x1 + 1, window.y0, o.x1, window.y1}, wall);
}

}  // namespace art
