// The live panel's pictures: each gauge's last draw pass as a PNG, drawn once when it changed
// (a placed gauge scaled into its place, pure black transparent), and handed over to the
// watching pages the moment it is drawn. Locked as session_core.h says; what was handed over
// is taken under the news lock alone, so a stream sends it without waiting for a tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "host/serve/session_core.h"

namespace host::serve {

class SessionPictures {
public:
    struct Picture {
        uint64_t frame = 0;  // the draw pass that drew it
        std::vector<uint8_t> png;
    };
    struct Published {
        uint64_t frame = 0;                               // the draw pass that drew it
        std::shared_ptr<const std::vector<uint8_t>> png;  // null until a tick drew one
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
    struct Gauge {
        uint64_t drawn_frame = std::numeric_limits<uint64_t>::max();  // the draw pass last drawn
        uint64_t picture_frame = 0;                                   // the draw pass that drew the picture shown now
        std::vector<ElementView> drawn_views;
        std::vector<uint8_t> png;
    };
    void update_locked(std::size_t i);
    void draw_locked(std::size_t i);

    SessionCore& core_;
    std::vector<Gauge> gauges_;
    std::atomic<int> watchers_{0};
    std::vector<Published> published_;  // under core_.news.mutex
};

}  // namespace host::serve
