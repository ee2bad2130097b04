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

}  // namespace

SessionPictures::SessionPictures(SessionCore& core)
    : core_(core), gauges_(core.engine.size()), published_(core.engine.size()) {}

SessionPictures::Picture SessionPictures::picture(std::size_t i) {
    std::lock_guard lock(core_.mutex);
    if (i >= core_.engine.size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(i) + " (" +
                                                          std::to_string(core_.engine.size()) + " gauges)");
    update_locked(i);
    return {gauges_[i].picture_frame, gauges_[i].png};
}

uint64_t SessionPictures::frame_locked(std::size_t i) {
    update_locked(i);
    return gauges_[i].picture_frame;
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
// the streams hear of it at once, while the tick goes on to the next gauge.
void SessionPictures::drawn_locked(std::size_t i) {
    if (watchers_ <= 0) return;
    Gauge& g = gauges_[i];
    update_locked(i);
    if (g.png.empty()) return;
    {
        std::lock_guard lock(core_.news.mutex);
        if (published_[i].png && published_[i].frame == g.picture_frame) return;
        published_[i] = {g.picture_frame, std::make_shared<const std::vector<uint8_t>>(g.png)};
        ++core_.news.handed_over;
        ++core_.news.changes;
    }
    core_.news.heard.notify_all();
}

// Draws the picture if not drawn yet; a picture like the one shown keeps its PNG and its frame
// number, so the page fetches a picture only when it changed.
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
    if (!g.png.empty() && same_views(views, g.drawn_views)) return;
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
    // Equal pixels encode to equal bytes: the PNG alone tells a changed picture, and the pixels
    // need not be kept beside it.
    std::vector<uint8_t> png = loaded.placement ? render::encode_png_keyed(image) : render::encode_png(image);
    if (png == g.png) return;
    g.png = std::move(png);
    g.picture_frame = frame;
}

}  // namespace host::serve
