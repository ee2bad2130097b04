// Small RGB raster: a canvas, rectangles, blending and supersampled shape painting.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace art {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb a, Rgb b) = default;
    friend bool operator<(Rgb a, Rgb b) { return a.key() < b.key(); }
    std::uint32_t key() const { return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b; }
};

inline constexpr Rgb kPureBlack{0, 0, 0};

// Floating colour used while shading; channels in 0..255.
struct Rgbf {
    float r = 0, g = 0, b = 0;
};

inline Rgbf to_f(Rgb c) { return {float(c.r), float(c.g), float(c.b)}; }
Rgb to_rgb(Rgbf c);
Rgbf mix(Rgbf a, Rgbf b, float t);
inline Rgb mix(Rgb a, Rgb b, float t) { return to_rgb(mix(to_f(a), to_f(b), t)); }
Rgbf scale(Rgbf c, float k);

// Inclusive pixel box, the way the panel layouts are written down.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    constexpr int width() const { return x1 - x0 + 1; }
    constexpr int height() const { return y1 - y0 + 1; }
    constexpr bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    constexpr Box grown(int d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
    constexpr Box shifted(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    constexpr double cx() const { return (x0 + x1 + 1) * 0.5; }
    constexpr double cy() const { return (y0 + y1 + 1) * 0.5; }
};

// Box from an (x, y, width, height) rectangle.
constexpr Box xywh(int x, int y, int w, int h) { return {x, y, x + w - 1, y + h - 1}; }

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Rgb fill = {});

    constexpr int width() const { return w_; }
    constexpr int height() const { return h_; }
    bool inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < w_ && y < h_ && (!clip_ || clip_->contains(x, y));
    }
    // Limits every later drawing operation to the box, for redrawing a small part fast.
    void set_clip(Box b) { clip_ = b; }
    Box drawable(Box b) const;
    Rgb at(int x, int y) const { return px_[std::size_t(y) * w_ + x]; }
    void set(int x, int y, Rgb c) {
        if (inside(x, y)) px_[std::size_t(y) * w_ + x] = c;
    }
    // Alpha blend of c over the pixel; a in 0..1.
    void blend(int x, int y, Rgbf c, float a);
    void fill(Box b, Rgb c);
    void outline(Box b, Rgb c, int thickness = 1);
    Canvas crop(Box b) const;
    const std::vector<Rgb>& pixels() const { return px_; }

private:
    int w_ = 0, h_ = 0;
    std::vector<Rgb> px_;
    std::optional<Box> clip_;
};

// A shader answers the colour (and opacity) at a continuous point (pixel centres at
// +0.5), or nothing where the shape is absent. paint() supersamples it n x n per pixel
// inside the box, so every edge and pattern comes out anti-aliased.
struct Sample {
    Rgbf colour;
    float alpha = 1.0f;
};
using Shader = std::function<std::optional<Sample>(double x, double y)>;
void paint(Canvas& c, Box area, const Shader& shader, int n = 4);

// Vertical gradient fill from top colour to bottom colour.
void vertical_gradient(Canvas& c, Box b, Rgb top, Rgb bottom);

// Raised (or sunken) one-pixel bevel lines around a box.
void bevel(Canvas& c, Box b, Rgbf light, Rgbf dark, float strength, int width = 1);

// Distance from a point to a rounded rectangle (negative inside).
double rounded_box_distance(double x, double y, double x0, double y0, double x1, double y1,
                            double radius);

}  // namespace art
