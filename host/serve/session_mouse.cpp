// The mouse on the live panel: a point of the page aimed at a gauge's own pixels, presses that
// click at once, holds that repeat on the tick's schedule and end with their page.
#include <chrono>
#include <string>

#include "host/gauge/hold_repeat.h"
#include "host/serve/control_tooltips.h"
#include "host/serve/panel_session.h"
#include "host/serve/session_gauge.h"

namespace host::serve {

void PanelSession::end_hold_locked(std::size_t index) {
    gauges_[index]->hold.reset();
    recorder_->release(index);
}

// A hold lets go by itself once its page has been silent for kHoldSilence ticks.
void PanelSession::release_silent_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    if (!g.hold || !g.failure.empty() || model_.ticks() - g.heard_tick < kHoldSilence) return;
    add_log_locked("mouse", g.label + ": hold released, no word from the page for " + std::to_string(kHoldSilence) +
                                " ticks");
    end_hold_locked(index);
}

// A held button repeats only where its area asks for it, after a delay. The repeat for tick T
// runs at the end of tick T-1, after its frame, not at the start of T: nothing is drawn in
// between, and what it changes in the model is published before T's frame either way, so the
// repeat shows in the same frame as before (only the model's values hear of it a tick sooner).
// That is the order a script can say: `frame`, then the hold; `gaugehost run` does the same.
// A hold whose page falls silent may get the repeat due at the tick it is let go at.
void PanelSession::repeat_hold_locked(std::size_t index) {
    Gauge& g = *gauges_[index];
    if (!g.hold || !g.failure.empty() || !g.hold->repeats) return;
    if (!hold_repeat_due(model_.ticks() + 1 - g.hold_tick)) return;
    int area = -1;
    try {
        area = g.host->hold(g.hold->x, g.hold->y);
    } catch (const std::exception& e) {
        fail_locked(g, e);
        return;
    }
    recorder_->mouse(SessionRecorder::Mouse::hold, index, g.hold_page_x, g.hold_page_y, g.hold->x, g.hold->y, area);
    drain_locked(index);
}

PanelSession::Aim PanelSession::aim_locked(int64_t index, int64_t x, int64_t y) {
    if (index < 0 || static_cast<uint64_t>(index) >= gauges_.size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index));
    Gauge& g = *gauges_[static_cast<std::size_t>(index)];
    std::optional<panel::Point> at;
    if (g.placement) {
        const render::Rect& p = g.placement->place;
        // Within the place the coordinates fit an int; to_gauge decides the rest.
        if (x >= p.x && y >= p.y && x - p.x < p.width && y - p.y < p.height)
            at = g.placement->to_gauge(static_cast<int>(x), static_cast<int>(y));
        if (!at)
            throw Refusal(Refusal::Reason::bad_input,
                          std::to_string(x) + "," + std::to_string(y) + " lies outside " + g.line + "'s place (" +
                              std::to_string(p.x) + "," + std::to_string(p.y) + " size " + std::to_string(p.width) +
                              "x" + std::to_string(p.height) + ")");
    } else {
        auto outside = [](const char* axis, int64_t v, int size) {
            return Refusal(Refusal::Reason::bad_input, std::string(axis) + " " + std::to_string(v) +
                                                           " is outside 0.." + std::to_string(size - 1));
        };
        if (x < 0 || x >= g.width) throw outside("x", x, g.width);
        if (y < 0 || y >= g.height) throw outside("y", y, g.height);
        at = panel::Point{static_cast<int>(x), static_cast<int>(y)};
    }
    if (!g.failure.empty())
        throw Refusal(Refusal::Reason::gauge_stopped, "gauge " + std::to_string(index) + " stopped: " + g.failure);
    return {g, at->x, at->y};
}

void PanelSession::set_clock(Clock now) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(now);
}

PressResult PanelSession::press(int64_t index, int64_t x, int64_t y, const std::string& owner) {
    std::lock_guard lock(mutex_);
    return press_locked(index, x, y, owner, true);
}

// A click, then the button held (`hold`) or let go at once. (x, y) in the page's pixels.
PressResult PanelSession::press_locked(int64_t index, int64_t x, int64_t y, const std::string& owner, bool hold) {
    auto [g, px, py] = aim_locked(index, x, y);
    auto i = static_cast<std::size_t>(index);  // aim_locked checked it
    // Counted over a tick's time, not the tick number: a paused clock takes clicks too.
    auto now = clock_();
    if (now - g.press_window >= std::chrono::nanoseconds(1'000'000'000 / kTicksPerSecond))
        g.press_window = now, g.presses_in_tick = 0;
    if (g.presses_in_tick >= kPressesPerTick) return {.dropped = true};
    ++g.presses_in_tick;
    if (g.hold) end_hold_locked(i);  // the button went up before it came down again
    uint64_t sounds_before = sounds_;
    int area = -1;
    try {
        area = g.host->click(px, py);
    } catch (const std::exception& e) {
        fail_locked(g, e);
        throw Refusal(Refusal::Reason::gauge_stopped, "gauge " + std::to_string(index) + " stopped: " + g.failure);
    }
    bool repeats = area >= 0 && g.host->mouse_list()[static_cast<std::size_t>(area)].repeats();
    // Inside the place or the gauge, so the page's point fits the script's coordinates.
    recorder_->mouse(hold ? SessionRecorder::Mouse::press : SessionRecorder::Mouse::click, i, static_cast<int32_t>(x),
                     static_cast<int32_t>(y), px, py, area);
    if (hold) {
        g.hold = GaugeState::Held{px, py, area, repeats};
        g.hold_page_x = static_cast<int32_t>(x), g.hold_page_y = static_cast<int32_t>(y);
        g.hold_tick = g.heard_tick = model_.ticks();
        g.hold_owner = owner;
    }
    if (area >= 0)
        add_log_locked("mouse", g.label + ": click " + std::to_string(x) + "," + std::to_string(y) +
                                    (g.placement ? " (gauge " + std::to_string(px) + "," + std::to_string(py) + ")"
                                                 : std::string()) +
                                    " " +
                                    control_name(g.host->gauge_name(), g.host->mouse_list().size(),
                                                 static_cast<std::size_t>(area)) +
                                    " (area " + std::to_string(area) + (repeats ? ", repeats while held)" : ")"));
    drain_locked(i);
    if (area >= 0) redraw_locked(i);
    changed_locked();
    return {false, area, repeats, sounds_ - sounds_before};
}

bool PanelSession::release(int64_t index, int64_t x, int64_t y) {
    std::lock_guard lock(mutex_);
    Gauge& g = aim_locked(index, x, y).gauge;
    bool held = g.hold.has_value();
    if (held) end_hold_locked(static_cast<std::size_t>(index));
    changed_locked();
    return held;
}

void PanelSession::heartbeat(const std::string& owner) {
    std::lock_guard lock(mutex_);
    for (auto& g : gauges_)
        if (g->hold && g->hold_owner == owner) g->heard_tick = model_.ticks();
}

int PanelSession::release_owner(const std::string& owner) {
    std::lock_guard lock(mutex_);
    int released = 0;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        Gauge& g = *gauges_[i];
        if (!g.hold || g.hold_owner != owner) continue;
        end_hold_locked(i);
        ++released;
        add_log_locked("mouse", g.label + ": hold released, the page went away");
    }
    if (released > 0) changed_locked();
    return released;
}

}  // namespace host::serve
