// The mouse on the live panel: a point of the page aimed at a gauge, presses that click at
// once, holds that a page owns and that end with their page. The engine holds the button and
// repeats it on its schedule; this file turns the page's input into its steps.
#include <chrono>
#include <string>

#include "host/gauge/control_names.h"
#include "host/serve/panel_session.h"

namespace host::serve {
namespace {

using Kind = engine::Step::Kind;

}  // namespace

void PanelSession::end_hold_locked(std::size_t index) {
    engine_->apply(engine::Step{.kind = Kind::release, .gauge = engine_->name(index)});
    holds_->clear(index);
}

// A hold lets go by itself once its page has been silent for kHoldSilence ticks.
void PanelSession::release_silent_locked(std::size_t index) {
    if (!engine_->held(index) || !engine_->failure(index).empty() || !holds_->silent(index, engine_->model()->ticks()))
        return;
    add_log_locked("mouse", labels_[index] + ": hold released, no word from the page for " + std::to_string(kHoldSilence) +
                                " ticks");
    end_hold_locked(index);
}

std::size_t PanelSession::aim_locked(int64_t index, int64_t x, int64_t y) {
    if (index < 0 || static_cast<uint64_t>(index) >= engine_->size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index));
    auto i = static_cast<std::size_t>(index);
    const LoadedGauge& loaded = engine_->gauge(i);
    std::optional<panel::Point> at;
    if (loaded.placement) {
        const render::Rect& p = loaded.placement->place;
        // Within the place the coordinates fit an int; to_gauge decides the rest.
        if (x >= p.x && y >= p.y && x - p.x < p.width && y - p.y < p.height)
            at = loaded.placement->to_gauge(static_cast<int>(x), static_cast<int>(y));
        if (!at)
            throw Refusal(Refusal::Reason::bad_input,
                          std::to_string(x) + "," + std::to_string(y) + " lies outside " + loaded.line + "'s place (" +
                              std::to_string(p.x) + "," + std::to_string(p.y) + " size " + std::to_string(p.width) +
                              "x" + std::to_string(p.height) + ")");
    } else {
        auto outside = [](const char* axis, int64_t v, int size) {
            return Refusal(Refusal::Reason::bad_input, std::string(axis) + " " + std::to_string(v) +
                                                           " is outside 0.." + std::to_string(size - 1));
        };
        if (x < 0 || x >= loaded.width) throw outside("x", x, loaded.width);
        if (y < 0 || y >= loaded.height) throw outside("y", y, loaded.height);
        at = panel::Point{static_cast<int>(x), static_cast<int>(y)};
    }
    if (!engine_->failure(i).empty())
        throw Refusal(Refusal::Reason::gauge_stopped,
                      "gauge " + std::to_string(index) + " stopped: " + engine_->failure(i));
    return i;
}

void PanelSession::set_clock(Clock now) {
    std::lock_guard lock(mutex_);
    holds_->set_clock(std::move(now));
}

PressResult PanelSession::press(int64_t index, int64_t x, int64_t y, const std::string& owner) {
    std::lock_guard lock(mutex_);
    return press_locked(index, x, y, owner, true);
}

// A click, then the button held (`hold`) or let go at once. (x, y) in the page's pixels.
PressResult PanelSession::press_locked(int64_t index, int64_t x, int64_t y, const std::string& owner, bool hold) {
    std::size_t i = aim_locked(index, x, y);
    if (!holds_->take_press(i)) return {.dropped = true};
    if (engine_->held(i)) end_hold_locked(i);  // the button went up before it came down again
    uint64_t sounds_before = sounds_;
    // Inside the place or the gauge, so the page's point is the script's.
    engine::PointerResult reached =
        engine_->apply(engine::Step{.kind = hold ? Kind::press : Kind::click, .x = static_cast<int32_t>(x),
                                    .y = static_cast<int32_t>(y), .gauge = engine_->name(i)});
    if (reached.failed)
        throw Refusal(Refusal::Reason::gauge_stopped, "gauge " + std::to_string(index) + " stopped: " + engine_->failure(i));
    if (hold) holds_->held_by(i, owner, engine_->model()->ticks());
    const LoadedGauge& loaded = engine_->gauge(i);
    if (reached.area >= 0)
        add_log_locked("mouse", labels_[i] + ": click " + std::to_string(x) + "," + std::to_string(y) +
                                    (loaded.placement && reached.at ? " (gauge " + std::to_string(reached.at->first) + "," +
                                                      std::to_string(reached.at->second) + ")"
                                                : std::string()) +
                                    " " +
                                    control_label(*loaded.host, static_cast<std::size_t>(reached.area)) +
                                    " (area " + std::to_string(reached.area) +
                                    (reached.repeats ? ", repeats while held)" : ")"));
    // A click shows at once rather than at the next tick, up to a tick later: the gauge is
    // drawn again with the model as the click left it, as a panel repaints between its updates.
    if (reached.area >= 0 && engine_->failure(i).empty())
        engine_->apply(engine::Step{.kind = Kind::draw, .gauge = engine_->name(i)});
    changed_locked();
    return {false, reached.area, reached.repeats, sounds_ - sounds_before};
}

PressResult PanelSession::click(int64_t gauge, int64_t x, int64_t y) {
    std::lock_guard lock(mutex_);
    return press_locked(gauge, x, y, {}, false);
}

bool PanelSession::release(int64_t index, int64_t x, int64_t y) {
    std::lock_guard lock(mutex_);
    std::size_t i = aim_locked(index, x, y);
    bool held = engine_->held(i).has_value();
    if (held) end_hold_locked(i);
    changed_locked();
    return held;
}

void PanelSession::heartbeat(const std::string& owner) {
    std::lock_guard lock(mutex_);
    holds_->heartbeat(owner, engine_->model()->ticks(), [this](std::size_t i) { return engine_->held(i).has_value(); });
}

int PanelSession::release_owner(const std::string& owner) {
    std::lock_guard lock(mutex_);
    int released = 0;
    for (std::size_t i = 0; i < engine_->size(); ++i) {
        if (!engine_->held(i) || holds_->owner(i) != owner) continue;
        end_hold_locked(i);
        ++released;
        add_log_locked("mouse", labels_[i] + ": hold released, the page went away");
    }
    if (released > 0) changed_locked();
    return released;
}

}  // namespace host::serve
