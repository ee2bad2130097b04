/*
 * Turns floating-point colours and continuous shapes into 8-bit pixels on a canvas. Fills and
 * shape painting first cut their area down through drawable(), while blending tests each pixel
 * against the same limits. Shapes arrive as shader functions that paint() samples and blends;
 * gradients are built from one-row fills and bevels from single-pixel blends. A clip has to be set
 * before the drawing it should limit.
 */
#include "art/raster.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {
std::uint8_t channel(float v) {
    // Clamping comes before the narrowing cast, which would otherwise wrap: 254.6 rounds to 255,
    // and 260 also ends at 255 instead of 4.
    return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

Rgb to_rgb(Rgbf c) { return {channel(c.r), channel(c.g), channel(c.b)}; }

Rgbf mix(Rgbf a, Rgbf b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgbf scale(Rgbf c, float k) { return {c.r * k, c.g * k, c.b * k}; }

Canvas::Canvas(int width, int height, Rgb fill)
    : w_(width), h_(height), px_(std::size_t(width) * height, fill) {}

void Canvas::blend(int x, int y, Rgbf c, float a) {
    if (!inside(x, y) || a <= 0.0f) return;
    Rgb& p = px_[std::size_t(y) * w_ + x];
    p = a >= 1.0f ? to_rgb(c) : to_rgb(mix(to_f(p), c, a));
}

// A box wholly outside the canvas or clip comes back with x1 < x0 or y1 < y0, so the callers'
// loops simply do not run.
Box Canvas::drawable(Box b) const {
    Box r{std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, w_ - 1), std::min(b.y1, h_ - 1)};
    if (clip_) r = {std::max(r.x0, clip_->x0), std::max(r.y0, clip_->y0), std::min(r.x1, clip_->x1),
                    std::min(r.y1, clip_->y1)};
    return r;
}

void Canvas::fill(Box b, Rgb c) {
    const Box r = drawable(b);
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) px_[std::size_t(y) * w_ + x] = c;
}

void Canvas::outline(Box b, Rgb c, int t) {
    fill({b.x0, b.y0, b.x1, b.y0 + t - 1}, c);
    fill({b.x0, b.y1 - t + 1, b.x1, b.y1}, c);
    fill({b.x0, b.y0, b.x0 + t - 1, b.y1}, c);
    fill({b.x1 - t + 1, b.y0, b.x1, b.y1}, c);
}

// The result is as large as b even where b overhangs the canvas; those pixels stay default black.
// The clip neither limits the copy nor passes to it.
Canvas Canvas::crop(Box b) const {
    Canvas out(b.width(), b.height());
    for (int y = 0; y < out.h_; ++y)
        for (int x = 0; x < out.w_; ++x)
            if (b.x0 + x >= 0 && b.y0 + y >= 0 && b.x0 + x < w_ && b.y0 + y < h_) out.px_[std::size_t(y) * out.w_ + x] = at(b.x0 + x, b.y0 + y);
    return out;
}

void paint(Canvas& c, Box area, const Shader& shader, int n) {
    const float total = float(n * n);
    const Box r = c.drawable(area);
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) {
            // Four probe samples first; where they agree the pixel is flat (fully inside
            // or outside a shape, no pattern edge) and needs no full supersampling.
            std::optional<Sample> probe[4];
            // The probes sit at the quarter points: (0.25, 0.25), (0.75, 0.25), (0.25, 0.75) and
            // (0.75, 0.75).
            for (int k = 0; k < 4; ++k) probe[k] = shader(x + 0.25 + 0.5 * (k % 2), y + 0.25 + 0.5 * (k / 2));
            bool flat = true;
            for (int k = 1; k < 4 && flat; ++k) {
                if (probe[k].has_value() != probe[0].has_value()) flat = false;
                else if (probe[0]) {
                    const Sample &a = *probe[0], &b = *probe[k];
                    flat = std::abs(a.colour.r - b.colour.r) < 1.0f && std::abs(a.colour.g - b.colour.g) < 1.0f &&
                           std::abs(a.colour.b - b.colour.b) < 1.0f && std::abs(a.alpha - b.alpha) < 0.01f;
                }
            }
            if (flat) {
                if (probe[0]) c.blend(x, y, probe[0]->colour, probe[0]->alpha);
                continue;
            }
            Rgbf sum{};
            float weight = 0.0f;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    auto s = shader(x + (i + 0.5) / n, y + (j + 0.5) / n);
                    if (!s || s->alpha <= 0.0f) continue;
                    // Colours are weighted by opacity, so absent or faint samples do not darken an
                    // edge.
                    sum.r += s->colour.r * s->alpha;
                    sum.g += s->colour.g * s->alpha;
                    sum.b += s->colour.b * s->alpha;
                    weight += s->alpha;
                }
            }
            if (weight <= 0.0f) continue;
            // Dividing by the weight restores the shape's own colour, and coverage becomes the
            // alpha: 8 opaque samples of 16 blend at 0.5.
            c.blend(x, y, scale(sum, 1.0f / weight), weight / total);
        }
    }
}

void vertical_gradient(Canvas& c, Box b, Rgb top, Rgb bottom) {
    for (int y = b.y0; y <= b.y1; ++y) {
        // A one-row box would divide by zero, so it takes the top colour.
        float t = b.y1 > b.y0 ? float(y - b.y0) / float(b.y1 - b.y0) : 0.0f;
        c.fill({b.x0, y, b.x1, y}, mix(top, bottom, t));
    }
}

void bevel(Canvas& c, Box b, Rgbf light, Rgbf dark, float strength, int width) {
    for (int k = 0; k < width; ++k) {
        // Each ring further in is weaker: with width 2 the strengths are full, then two thirds.
        float s = strength * (1.0f - float(k) / float(width + 1));
        for (int x = b.x0 + k; x <= b.x1 - k; ++x) {
            c.blend(x, b.y0 + k, light, s);
            c.blend(x, b.y1 - k, dark, s);
        }
        // The sides start one pixel in because the corners were already blended by the horizontal
        // lines.
        for (int y = b.y0 + k + 1; y < b.y1 - k; ++y) {
            c.blend(b.x0 + k, y, light, s);
            c.blend(b.x1 - k, y, dark, s);
        }
    }
}

double rounded_box_distance(double x, double y, double x0, double y0, double x1, double y1,
                            double radius) {
    double cx = (x0 + x1) * 0.5, cy = (y0 + y1) * 0.5;
    // Shrinks the box by the radius, measures to that core and takes the radius off again. For a
    // box 0..10 with radius 2, point (10, 5) gives 2 - 2 = 0, and the centre gives -3 - 2 = -5.
    double hx = (x1 - x0) * 0.5 - radius, hy = (y1 - y0) * 0.5 - radius;
    double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

}  // namespace art
