// What the live panel's session keeps of each gauge beside the engine's record: its label,
// the page holding its button, the presses it took in a tick's time and its picture. Shared by
// the session's source files only.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/serve/panel_session.h"

namespace host::serve {

struct PanelSession::Gauge {
    std::string label;            // in the log and on the page
    std::string hold_owner;       // the page holding its button
    uint64_t heard_tick = 0;      // the owner's last heartbeat
    std::chrono::steady_clock::time_point press_window;  // presses taken in a tick's time from here
    int presses_in_tick = 0;
    uint64_t drawn_frame = std::numeric_limits<uint64_t>::max();  // the draw pass last drawn
    uint64_t picture_frame = 0;   // the draw pass that drew the picture shown now
    std::vector<ElementView> drawn_views;
    render::Image picture;
    std::vector<uint8_t> png;
};

// What the session hears from its engine: key events, sounds and stopped gauges for the log,
// and each draw pass, whose picture goes to the watching pages at once. Called under the
// session's lock, from inside the engine's steps.
class PanelSession::Watcher : public engine::StepObserver {
public:
    explicit Watcher(PanelSession& session) : session_(session) {}
    void drawn(std::size_t gauge) override;
    void model_changed(std::size_t gauge, const model::EventOutcome& outcome) override;
    void events(std::size_t gauge, const std::vector<KeyEvent>& keys, const std::vector<SoundRequest>& sounds) override;
    void failed(std::size_t gauge, const std::string& what) override;

private:
    PanelSession& session_;
};

}  // namespace host::serve
