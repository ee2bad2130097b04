// The live panel's pictures: each gauge's last draw pass as a PNG, drawn once when it changed
// (a placed gauge scaled into its place, pure black transparent), and handed over to the
// watching pages the moment it is drawn. Used under the session's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/engine/panel_engine.h"
#include "host/serve/session_news.h"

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
    // `stop` hears a gauge whose picture cannot be drawn: it stops as a failed module call does.
    SessionPictures(engine::PanelEngine& engine, SessionNews& news,
                    std::function<void(std::size_t, const std::exception&)> stop);

    // Gauge `i`'s current picture, drawn first if its draw pass is new.
    Picture picture(std::size_t i);
    // The frame number the current picture was drawn in: changes only with the picture.
    uint64_t frame(std::size_t i);
    // Right after a draw pass while a page watches: the picture drawn and handed over.
    void drawn(std::size_t i);
    // Gauge `i` was loaded again: its next picture is drawn afresh, whatever it shows.
    void forget(std::size_t i) { gauges_[i] = Gauge{}; }
    // Counted: one call per watcher.
    void watch(bool on) { watchers_ += on ? 1 : -1; }
    // The newest picture of each gauge handed over, and how many were so far.
    std::vector<Published> published(uint64_t& handed_over) const;

private:
    struct Gauge {
        uint64_t drawn_frame = std::numeric_limits<uint64_t>::max();  // the draw pass last drawn
        uint64_t picture_frame = 0;                                   // the draw pass that drew the picture shown now
        std::vector<ElementView> drawn_views;
        std::vector<uint8_t> png;
    };
    void update(std::size_t i);

    engine::PanelEngine& engine_;
    SessionNews& news_;
    std::function<void(std::size_t, const std::exception&)> stop_;
    std::vector<Gauge> gauges_;
    std::atomic<int> watchers_{0};
    std::vector<Published> published_;  // under news_.mutex
};

}  // namespace host::serve
