#include "host/serve/session_pictures.h"

#include <algorithm>

#include "host/render/frame_renderer.h"
#include "host/render/png_writer.h"
#include "host/serve/refusal.h"

namespace host::serve {
namespace {

// The views decide the picture (elements and bitmaps never change): equal views, equal picture.
bool same_views(const std::vector<ElementView>& a, const std::vector<ElementView>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ElementView& x, const ElementView& y) {
        return x.result == y.result && x.y_result == y.y_result && x.text == y.text && x.image_flags == y.image_flags;
    });
}

// Up to this many pixels a change goes raw: a click's new digits are a few hundred, and raw
// bytes cost the page nothing to decode; a lit screen (tens of thousands) is far smaller as a PNG.
constexpr long kRawPatchPixels = 4096;

// A placed gauge's picture goes over the window's background: pure black is transparent.
std::vector<uint8_t> encode(const render::Image& image, bool keyed) {
    return keyed ? render::encode_png_keyed(image) : render::encode_png(image);
}

std::vector<uint8_t> rgba(const render::Image& image, bool keyed) {
    std::vector<uint8_t> out;
    out.reserve(image.pixels.size() * 4);
    for (const render::Rgb& p : image.pixels)
        out.insert(out.end(), {p.r, p.g, p.b, static_cast<uint8_t>(keyed && p == render::Rgb{} ? 0 : 255)});
    return out;
}

SessionPictures::Patch patch_of(const SessionPictures::Shown& shown, uint64_t onto, const render::Rect& rect) {
    render::Image part = render::crop(shown.image(), rect);
    bool raw = static_cast<long>(rect.width) * rect.height <= kRawPatchPixels;
    return {onto, rect, raw, raw ? rgba(part, shown.keyed()) : encode(part, shown.keyed())};
}

}  // namespace

const std::vector<uint8_t>& SessionPictures::Shown::png() const {
    std::call_once(encoded_, [this] { png_ = encode(image_, keyed_); });
    return png_;
}

SessionPictures::SessionPictures(SessionCore& core)
    : core_(core), gauges_(core.engine.size()), published_(core.engine.size()) {}

SessionPictures::Picture SessionPictures::picture(std::size_t i) {
    std::lock_guard lock(core_.mutex);
    if (i >= core_.engine.size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(i) + " (" +
                                                          std::to_string(core_.engine.size()) + " gauges)");
    // What a page is given is handed over too: the next change can come as a change to it.
    update_locked(i);
    drawn_locked(i);
    const std::shared_ptr<const Shown>& shown = gauges_[i].shown;
    if (!shown) return {};
    return {shown->frame(), shown->png()};
}

uint64_t SessionPictures::frame_locked(std::size_t i) {
    update_locked(i);
    return gauges_[i].shown ? gauges_[i].shown->frame() : 0;
}

std::vector<SessionPictures::Published> SessionPictures::published() const {
    uint64_t handed_over = 0;
    return published(handed_over);
}

std::vector<SessionPictures::Published> SessionPictures::published(uint64_t& handed_over) const {
    std::lock_guard lock(core_.news.mutex);
    handed_over = core_.news.handed_over;
    return published_;
}

// Drawn in the tick (or right after a click), the picture is ready the moment its frame is;
// the streams hear of it at once, while the tick goes on to the next gauge. A stream that sent
// the picture handed over before needs only what changed since, which is small and quick to
// encode: a click's new digits leave without waiting for the whole picture's PNG.
void SessionPictures::drawn_locked(std::size_t i) {
    if (watchers_ <= 0) return;
    Gauge& g = gauges_[i];
    update_locked(i);
    if (!g.shown) return;
    const Published& before = published_[i];
    if (before.shown == g.shown) return;
    // The change from the picture handed over, whatever was drawn between: the pages have that one.
    std::shared_ptr<const Patch> patch;
    if (before.shown && before.shown->image().width == g.shown->image().width &&
        before.shown->image().height == g.shown->image().height) {
        render::Rect changed = g.changed_from == before.frame
                                   ? g.changed
                                   : render::changed_rect(before.shown->image(), g.shown->image());
        patch = std::make_shared<const Patch>(patch_of(*g.shown, before.frame, changed));
    }
    {
        std::lock_guard lock(core_.news.mutex);
        published_[i] = {g.shown->frame(), g.shown, std::move(patch)};
        ++core_.news.handed_over;
        ++core_.news.changes;
    }
    core_.news.heard.notify_all();
}

// Draws the picture if not drawn yet; a picture like the one shown keeps its frame number, so
// the page fetches a picture only when it changed.
void SessionPictures::update_locked(std::size_t i) {
    // A stopped gauge has let go of its bitmaps; it shows what it drew last.
    if (!core_.engine.failure(i).empty()) return;
    draw_locked(i);
}

void SessionPictures::draw_locked(std::size_t i) {
    Gauge& g = gauges_[i];
    panel::LoadedGauge& loaded = core_.engine.gauge(i);
    const std::vector<ElementView>& views = core_.engine.views(i);
    uint64_t frame = core_.engine.draws(i);
    if (g.drawn_frame == frame) return;
    g.drawn_frame = frame;
    if (g.shown && same_views(views, g.drawn_views)) return;
    g.drawn_views = views;
    std::vector<render::RenderNote> notes;
    render::Image image;
    try {
        image = render::render_frame(loaded.host->elements(), views, panel::bitmaps_of(loaded), core_.engine.text(), &notes);
        if (loaded.placement) image = loaded.placement->scaled(std::move(image));
    } catch (const std::exception& e) {
        // A stopped gauge keeps its last picture; a picture that cannot be drawn stops it.
        if (core_.engine.failure(i).empty()) core_.engine.stop(i, e.what());
        return;
    }
    // Equal pixels, the same picture: compared before anything is encoded.
    uint64_t from = kNoFrame;
    render::Rect changed;
    if (g.shown) {
        changed = render::changed_rect(g.shown->image(), image);
        if (changed.empty()) return;
        from = g.shown->frame();
    }
    g.changed_from = from;
    g.changed = changed;
    g.shown = std::make_shared<const Shown>(frame, std::move(image), loaded.placement.has_value());
}

}  // namespace host::serve
