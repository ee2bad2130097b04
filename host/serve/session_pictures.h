// The live panel's pictures: each gauge's last draw pass, drawn once when it changed (a placed
// gauge scaled into its place, pure black transparent), and handed over to the watching pages
// the moment it is drawn, with the rectangle that changed since the picture handed over before
// it. Locked as session_core.h says; what was handed over is taken under the news lock alone, so
// a stream sends it without waiting for a tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "host/render/image.h"
#include "host/serve/session_core.h"

namespace host::serve {

class SessionPictures {
public:
    struct Picture {
        uint64_t frame = 0;  // the draw pass that drew it
        std::vector<uint8_t> png;
    };
    // One picture, shared by the session and the streams that send it. Its PNG is made once,
    // by whoever first needs the whole picture: a page that follows every change never does.
    class Shown {
    public:
        Shown(uint64_t frame, render::Image image, bool keyed)
            : frame_(frame), image_(std::move(image)), keyed_(keyed) {}
        uint64_t frame() const { return frame_; }
        const render::Image& image() const { return image_; }
        bool keyed() const { return keyed_; }
        // Throws HostError when encoding fails.
        const std::vector<uint8_t>& png() const;

    private:
        uint64_t frame_;
        render::Image image_;
        bool keyed_;
        mutable std::once_flag encoded_;
        mutable std::vector<uint8_t> png_;
    };
    // What changed from the picture of frame `onto`: `rect`'s pixels, laid over that picture in
    // place. A small rectangle comes as raw RGBA (what a page puts straight on a canvas, with
    // nothing to decode), a large one as a PNG; both keyed as the whole picture is.
    struct Patch {
        uint64_t onto = 0;
        render::Rect rect;
        bool raw = false;            // `bytes` is RGBA, row by row; else a PNG
        std::vector<uint8_t> bytes;
    };
    struct Published {
        uint64_t frame = 0;                   // the draw pass that drew it
        std::shared_ptr<const Shown> shown;   // null until a tick drew one
        std::shared_ptr<const Patch> patch;   // null when only the whole picture will do
    };
    explicit SessionPictures(SessionCore& core);

    // The gauge's current picture, drawn once per frame. Throws Refusal for an unknown gauge.
    Picture picture(std::size_t gauge);
    std::vector<uint8_t> frame_png(std::size_t gauge) { return picture(gauge).png; }
    // While a page watches (an event stream is open), each tick draws a gauge's picture right
    // after the gauge's frame and hands it over at once, so a stream can send it without waiting
    // for the rest of the tick or taking the session's lock. Counted: one call per watcher.
    void watch(bool on) { watchers_ += on ? 1 : -1; }
    // The newest picture of each gauge that a tick or a click drew; `handed_over` counts the
    // pictures handed over so far, for SessionNews::wait_tick.
    std::vector<Published> published() const;
    std::vector<Published> published(uint64_t& handed_over) const;

    // The frame number the current picture was drawn in: changes only with the picture.
    uint64_t frame_locked(std::size_t i);
    // Right after a draw pass: while a page watches, the picture drawn and handed over.
    void drawn_locked(std::size_t i);
    // Gauge `i` was loaded again: its next picture is drawn afresh, whatever it shows.
    void forget_locked(std::size_t i) { gauges_[i] = Gauge{}; }
    // Gauge `i` stops: its last draw pass is drawn now, while it still has its bitmaps; it keeps
    // that picture.
    void stopped_locked(std::size_t i) { draw_locked(i); }

private:
    static constexpr uint64_t kNoFrame = std::numeric_limits<uint64_t>::max();
    struct Gauge {
        uint64_t drawn_frame = kNoFrame;  // the draw pass last drawn
        std::vector<ElementView> drawn_views;
        std::shared_ptr<const Shown> shown;  // the picture shown now
        uint64_t changed_from = kNoFrame;    // the picture before it, and where they differ
        render::Rect changed;
    };
    void update_locked(std::size_t i);
    void draw_locked(std::size_t i);

    SessionCore& core_;
    std::vector<Gauge> gauges_;
    std::atomic<int> watchers_{0};
    // Written under both locks, so read under either; the streams take the news lock.
    std::vector<Published> published_;
};

}  // namespace host::serve
