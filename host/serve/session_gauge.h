// What the live panel's session keeps of each loaded gauge: the module, its last frame and
// picture, and the button held on it. Shared by the session's source files only.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/serve/panel_session.h"

namespace host::serve {

struct PanelSession::Gauge {
    std::string file;
    std::string line;
    std::optional<panel::Placement> placement;
    std::string label;  // in the log and on the page
    std::unique_ptr<GaugeHost> host;
    render::BitmapStore bitmaps;
    int width = 0, height = 0;
    std::vector<ElementView> views;
    std::vector<bool> in_sight;  // for each element: a text a person can read
    uint64_t frame = 0;  // frames run
    std::optional<GaugeState::Held> hold;  // in the gauge's own pixels
    int32_t hold_page_x = 0, hold_page_y = 0;  // the same point as the page gave it
    uint64_t hold_tick = 0;       // when the button went down
    std::string hold_owner;       // the page holding it
    uint64_t heard_tick = 0;      // the owner's last heartbeat
    std::chrono::steady_clock::time_point press_window;  // presses taken in a tick's time from here
    int presses_in_tick = 0;
    std::string failure;          // set once a module call failed; the gauge stops
    uint64_t drawn_frame = std::numeric_limits<uint64_t>::max();  // the frame last drawn
    uint64_t picture_frame = 0;   // the frame that drew the picture shown now
    std::vector<ElementView> drawn_views;
    render::Image picture;
    std::vector<uint8_t> png;

    explicit Gauge(LoadedGauge loaded)
        : file(std::move(loaded.file)),
          line(std::move(loaded.line)),
          placement(loaded.placement),
          host(std::move(loaded.host)),
          bitmaps(loaded.fetch, host->describe()) {}
};

}  // namespace host::serve
