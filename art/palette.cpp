/*
 * Reduces images to a limited set of colours. A histogram feeds median_cut, which makes a first
 * palette; build_palette then refines it, and map_to_palette assigns pixels through nearest. Pure
 * black is kept apart throughout: it gets its own entry if it occurs and the palette has to be
 * cut, the search matches it with nothing else, and averages that come out black are rejected.
 * Equal input gives equal output, since ties are settled by colour value or position.
 */
#include "art/palette.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace art {

namespace {

struct Entry {
    Rgb colour;
    std::uint64_t count;
};

std::vector<Entry> histogram(const Canvas& image) {
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    for (Rgb p : image.pixels()) ++counts[p.key()];
    std::vector<Entry> out;
    out.reserve(counts.size());
    for (auto [k, n] : counts)
        out.push_back({Rgb{std::uint8_t(k >> 16), std::uint8_t(k >> 8), std::uint8_t(k)}, n});
    // Most frequent first; ties by value, so output is deterministic.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.count != b.count ? a.count > b.count : a.colour < b.colour;
    });
    return out;
}

int distance2(Rgb a, Rgb b) {
    // Weighted towards green like the eye; enough for picking among close shades.
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Linear search for the closest entry, in which black matches black alone and other colours never
// match it. On equal distance the earlier entry wins. Throws if no candidate exists, such as for a
// black pixel and a palette without black.
std::size_t nearest(Rgb c, const std::vector<Rgb>& palette) {
    std::size_t best = palette.size();
    int best_d = std::numeric_limits<int>::max();
    const bool black = c == kPureBlack;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if ((palette[i] == kPureBlack) != black) continue;
        int d = distance2(c, palette[i]);
        if (d < best_d) {
            best_d = d;
            best = i;
            if (d == 0) break;
        }
    }
    if (best == palette.size()) throw std::logic_error("palette has no entry for a colour");
    return best;
}

struct CutBox {
    std::vector<Entry> entries;
    int channel_range(int ch) const {
        int lo = 255, hi = 0;
        for (const auto& e : entries) {
            int v = ch == 0 ? e.colour.r : ch == 1 ? e.colour.g : e.colour.b;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    }
    // Decides which box is split next: squared widest range times pixel count, so range 10 with
    // 400 pixels (40000) goes before range 100 with 3 (30000). A single colour cannot be split and
    // gets -1; two distinct colours always score above 0.
    double priority() const {
        std::uint64_t n = 0;
        for (const auto& e : entries) n += e.count;
        int range = std::max({channel_range(0), channel_range(1), channel_range(2)});
        return entries.size() < 2 ? -1.0 : double(range) * double(range) * double(n);
    }
    // Average weighted by pixel count; the box needs at least one entry, or n is 0.
    Rgb mean() const {
        double r = 0, g = 0, b = 0, n = 0;
        for (const auto& e : entries) {
            r += double(e.colour.r) * e.count;
            g += double(e.colour.g) * e.count;
            b += double(e.colour.b) * e.count;
            n += double(e.count);
        }
        Rgb m = to_rgb({float(r / n), float(g / n), float(b / n)});
        // Very dark shades can average to black, for example (1, 0, 0), (0, 1, 0) and (0, 0, 1) in
        // equal number; an actual colour of the box is used instead.
        return m == kPureBlack ? entries.front().colour : m;
    }
};

// Splits the highest-priority box until there are enough boxes or each holds a single colour, so
// the result may be shorter than slots.
std::vector<Rgb> median_cut(std::vector<Entry> colours, std::size_t slots) {
    std::vector<CutBox> boxes{CutBox{std::move(colours)}};
    while (boxes.size() < slots) {
        auto it = std::max_element(boxes.begin(), boxes.end(),
                                   [](const CutBox& a, const CutBox& b) { return a.priority() < b.priority(); });
        if (it->priority() < 0) break;
        int ch = 0;
        for (int k = 1; k < 3; ++k)
            if (it->channel_range(k) > it->channel_range(ch)) ch = k;
        auto value = [ch](const Entry& e) { return ch == 0 ? e.colour.r : ch == 1 ? e.colour.g : e.colour.b; };
        auto& v = it->entries;
        std::sort(v.begin(), v.end(), [&](const Entry& a, const Entry& b) {
            return value(a) != value(b) ? value(a) < value(b) : a.colour < b.colour;
        });
        std::uint64_t total = 0, run = 0;
        for (const auto& e : v) total += e.count;
        std::size_t cut = 1;
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            run += v[i].count;
            cut = i + 1;
            // Stops at half of the pixels. Counts 5, 1, 1, 1 cut after the first colour (5 * 2 >=
            // 8); counts 1, 1, 10 never reach half and cut at 2. The loop bound leaves the upper
            // part at least one colour.
            if (run * 2 >= total) break;
        }
        // Copied before v shrinks. As v refers into boxes, push_back, which may move the boxes,
        // has to come after its last use.
        CutBox upper{std::vector<Entry>(v.begin() + long(cut), v.end())};
        v.resize(cut);
        boxes.push_back(std::move(upper));
    }
    std::vector<Rgb> out;
    for (const auto& b : boxes) out.push_back(b.mean());
    return out;
}

}  // namespace

std::vector<Rgb> distinct_colours(const Canvas& image) {
    std::vector<Rgb> out;
    for (const auto& e : histogram(image)) out.push_back(e.colour);
    return out;
}

std::vector<Rgb> build_palette(const Canvas& image, std::size_t capacity, const std::vector<Rgb>& keep) {
    std::vector<Entry> hist = histogram(image);
    if (hist.size() <= capacity) {
        std::vector<Rgb> exact;
        for (const auto& e : hist) exact.push_back(e.colour);
        return exact;
    }

    // Fixed entries: the kept colours that occur, and pure black if it occurs.
    std::vector<Rgb> fixed;
    auto occurs = [&](Rgb c) {
        return std::any_of(hist.begin(), hist.end(), [c](const Entry& e) { return e.colour == c; });
    };
    for (Rgb c : keep)
        if (occurs(c) && std::find(fixed.begin(), fixed.end(), c) == fixed.end()) fixed.push_back(c);
    if (occurs(kPureBlack) && std::find(fixed.begin(), fixed.end(), kPureBlack) == fixed.end())
        fixed.push_back(kPureBlack);
    // At least one slot has to remain for the other colours. The image has more colours than
    // capacity here, so rest cannot be empty below.
    if (fixed.size() >= capacity) throw std::runtime_error("too many colours must stay exact");

    std::vector<Entry> rest;
    for (const auto& e : hist)
        if (std::find(fixed.begin(), fixed.end(), e.colour) == fixed.end()) rest.push_back(e);

    std::vector<Rgb> palette = fixed;
    for (Rgb c : median_cut(rest, capacity - fixed.size())) palette.push_back(c);

    // A few k-means passes over the free entries.
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<std::array<double, 4>> acc(palette.size(), {0, 0, 0, 0});
        for (const auto& e : rest) {
            // Fixed entries compete here as well, so colours closest to them do not pull on the
            // free ones; the update loop starts after them and never moves them.
            std::size_t i = nearest(e.colour, palette);
            acc[i][0] += double(e.colour.r) * e.count;
            acc[i][1] += double(e.colour.g) * e.count;
            acc[i][2] += double(e.colour.b) * e.count;
            acc[i][3] += double(e.count);
        }
        for (std::size_t i = fixed.size(); i < palette.size(); ++i) {
            if (acc[i][3] == 0) continue;
            Rgb m = to_rgb({float(acc[i][0] / acc[i][3]), float(acc[i][1] / acc[i][3]),
                            float(acc[i][2] / acc[i][3])});
            if (!(m == kPureBlack)) palette[i] = m;
        }
    }
    return palette;
}

std::vector<std::uint8_t> map_to_palette(const Canvas& image, const std::vector<Rgb>& palette) {
    if (palette.empty() || palette.size() > 256) throw std::logic_error("palette size out of range");
    // The search runs once per distinct colour and repeats are read from here. The limit of 256
    // entries lets an index fit one byte.
    std::unordered_map<std::uint32_t, std::uint8_t> cache;
    std::vector<std::uint8_t> out;
    out.reserve(image.pixels().size());
    for (Rgb p : image.pixels()) {
        auto [it, fresh] = cache.try_emplace(p.key(), 0);
        if (fresh) it->second = std::uint8_t(nearest(p, palette));
        out.push_back(it->second);
    }
    return out;
}

Canvas reduce_colours(const Canvas& image, std::size_t capacity, const std::vector<Rgb>& keep) {
    std::vector<Rgb> palette = build_palette(image, capacity, keep);
    std::vector<std::uint8_t> index = map_to_palette(image, palette);
    Canvas out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.set(x, y, palette[index[std::size_t(y) * image.width() + x]]);
    return out;
}

}  // namespace art
