// The live panel's pictures: each gauge's frame drawn as a PNG once, when it changed, and
// handed over to the event streams the moment it is drawn.
#include <algorithm>
#include <memory>
#include <vector>

#include "host/render/image.h"
#include "host/render/png_writer.h"
#include "host/render/text_renderer.h"
#include "host/serve/panel_session.h"
#include "host/serve/session_gauge.h"

namespace host::serve {
namespace {

// The views decide the picture (elements and bitmaps never change): equal views, equal picture.
bool same_views(const std::vector<ElementView>& a, const std::vector<ElementView>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ElementView& x, const ElementView& y) {
        return x.result == y.result && x.y_result == y.y_result && x.text == y.text && x.image_flags == y.image_flags;
    });
}

}  // namespace

std::vector<uint8_t> PanelSession::frame_png(std::size_t index) { return picture(index).png; }

PanelSession::Picture PanelSession::picture(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= gauges_.size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index) + " (" +
                                                          std::to_string(gauges_.size()) + " gauges)");
    picture_locked(index);
    return {gauges_[index]->picture_frame, gauges_[index]->png};
}

void PanelSession::watch_pictures(bool on) { picture_watchers_ += on ? 1 : -1; }

std::vector<PanelSession::Published> PanelSession::published_pictures() const {
    uint64_t handed_over = 0;
    return published_pictures(handed_over);
}

std::vector<PanelSession::Published> PanelSession::published_pictures(uint64_t& handed_over) const {
    std::lock_guard news(news_mutex_);
    handed_over = handed_over_;
    return published_;
}

// Drawn in the tick (or right after a click), the picture is ready the moment its frame is;
// the streams hear of it at once, while the tick goes on to the next gauge.
void PanelSession::hand_over_picture_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    picture_locked(index);
    if (g.png.empty()) return;
    {
        std::lock_guard news(news_mutex_);
        if (published_[index].png && published_[index].frame == g.picture_frame) return;
        published_[index] = {g.picture_frame, std::make_shared<const std::vector<uint8_t>>(g.png)};
        ++handed_over_;
        ++version_;
    }
    news_.notify_all();
}

// Draws the frame if not drawn yet; a picture like the one shown keeps its PNG and its frame
// number, so the page fetches a picture only when it changed.
void PanelSession::picture_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    LoadedGauge& loaded = engine_->gauge(index);
    const std::vector<ElementView>& views = engine_->views(index);
    uint64_t frame = engine_->draws(index);
    if (g.drawn_frame == frame) return;
    g.drawn_frame = frame;
    if (!g.png.empty() && same_views(views, g.drawn_views)) return;
    g.drawn_views = views;
    std::vector<render::RenderNote> notes;
    render::Image image;
    try {
        image = render::render_frame(loaded.host->elements(), views, panel::bitmaps_of(loaded), engine_->text(), &notes);
        if (loaded.placement) image = loaded.placement->scaled(std::move(image));
    } catch (const std::exception& e) {
        // A stopped gauge keeps its last picture; a picture that cannot be drawn stops it.
        if (engine_->failure(index).empty()) fail_locked(index, e);
        return;
    }
    if (!g.png.empty() && image.width == g.picture.width && image.height == g.picture.height &&
        image.pixels == g.picture.pixels)
        return;
    g.png = loaded.placement ? render::encode_png_keyed(image) : render::encode_png(image);
    g.picture = std::move(image);
    g.picture_frame = frame;
}

}  // namespace host::serve
