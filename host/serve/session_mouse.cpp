#include "host/serve/session_mouse.h"

#include <chrono>
#include <string>

#include "host/gauge/control_names.h"
#include "host/serve/refusal.h"

namespace host::serve {
namespace {

using Kind = engine::Step::Kind;

}  // namespace

SessionMouse::SessionMouse(SessionCore& core)
    : core_(core),
      holds_(core.engine.size(), kPressesPerTick, std::chrono::nanoseconds(1'000'000'000 / kTicksPerSecond),
             kHoldSilence) {}

void SessionMouse::end_hold_locked(std::size_t i) {
    core_.engine.apply(engine::Step{.kind = Kind::release, .gauge = core_.engine.name(i)});
    holds_.clear(i);
}

void SessionMouse::release_silent_locked() {
    engine::PanelEngine& engine = core_.engine;
    for (std::size_t i = 0; i < engine.size(); ++i) {
        if (!engine.held(i) || !engine.failure(i).empty() || !holds_.silent(i, core_.model().ticks())) continue;
        core_.add_log_locked("mouse", core_.labels[i] + ": hold released, no word from the page for " +
                                          std::to_string(kHoldSilence) + " ticks");
        end_hold_locked(i);
    }
}

std::size_t SessionMouse::aim_locked(int64_t index, int64_t x, int64_t y) {
    engine::PanelEngine& engine = core_.engine;
    if (index < 0 || static_cast<uint64_t>(index) >= engine.size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index));
    auto i = static_cast<std::size_t>(index);
    if (!engine.reach(i, x, y)) {
        const LoadedGauge& loaded = engine.gauge(i);
        if (loaded.placement) {
            const render::Rect& p = loaded.placement->place;
            throw Refusal(Refusal::Reason::bad_input, std::to_string(x) + "," + std::to_string(y) + " lies outside " +
                                                          loaded.line + "'s place (" + std::to_string(p.x) + "," +
                                                          std::to_string(p.y) + " size " + std::to_string(p.width) +
                                                          "x" + std::to_string(p.height) + ")");
        }
        bool x_outside = x < 0 || x >= loaded.width;
        throw Refusal(Refusal::Reason::bad_input, std::string(x_outside ? "x " : "y ") +
                                                      std::to_string(x_outside ? x : y) + " is outside 0.." +
                                                      std::to_string((x_outside ? loaded.width : loaded.height) - 1));
    }
    if (!engine.failure(i).empty())
        throw Refusal(Refusal::Reason::gauge_stopped,
                      "gauge " + std::to_string(index) + " stopped: " + engine.failure(i));
    return i;
}

void SessionMouse::set_clock(Clock now) {
    std::lock_guard lock(core_.mutex);
    holds_.set_clock(std::move(now));
}

PressResult SessionMouse::press(int64_t index, int64_t x, int64_t y, const std::string& owner) {
    std::lock_guard lock(core_.mutex);
    return press_locked(index, x, y, owner, true);
}

PressResult SessionMouse::click(int64_t index, int64_t x, int64_t y) {
    std::lock_guard lock(core_.mutex);
    return press_locked(index, x, y, {}, false);
}

// A click, then the button held (`hold`) or let go at once. (x, y) in the page's pixels.
PressResult SessionMouse::press_locked(int64_t index, int64_t x, int64_t y, const std::string& owner, bool hold) {
    engine::PanelEngine& engine = core_.engine;
    std::size_t i = aim_locked(index, x, y);
    if (!holds_.take_press(i)) return {.dropped = true};
    if (engine.held(i)) end_hold_locked(i);  // the button went up before it came down again
    uint64_t sounds_before = core_.sounds;
    // Inside the place or the gauge, so the page's point is the script's.
    engine::PointerResult reached = engine.apply(engine::Step{.kind = hold ? Kind::press : Kind::click,
                                                              .x = static_cast<int32_t>(x),
                                                              .y = static_cast<int32_t>(y),
                                                              .gauge = engine.name(i)});
    if (reached.failed)
        throw Refusal(Refusal::Reason::gauge_stopped,
                      "gauge " + std::to_string(index) + " stopped: " + engine.failure(i));
    if (hold) holds_.held_by(i, owner, core_.model().ticks());
    const LoadedGauge& loaded = engine.gauge(i);
    if (reached.area >= 0)
        core_.add_log_locked(
            "mouse", core_.labels[i] + ": click " + std::to_string(x) + "," + std::to_string(y) +
                         (loaded.placement && reached.at
                              ? " (gauge " + std::to_string(reached.at->x) + "," + std::to_string(reached.at->y) + ")"
                              : std::string()) +
                         " " +
                         control_label(*loaded.host, static_cast<std::size_t>(reached.area)) +
                         " (area " + std::to_string(reached.area) + (reached.repeats ? ", repeats while held)" : ")"));
    // A click shows at once rather than at the next tick, up to a tick later: the gauge is
    // drawn again with the model as the click left it, as a panel repaints between its updates.
    if (reached.area >= 0 && engine.failure(i).empty())
        engine.apply(engine::Step{.kind = Kind::draw, .gauge = engine.name(i)});
    core_.changed_locked();
    return {false, reached.area, reached.repeats, core_.sounds - sounds_before};
}

bool SessionMouse::release(int64_t index, int64_t x, int64_t y) {
    std::lock_guard lock(core_.mutex);
    std::size_t i = aim_locked(index, x, y);
    bool held = core_.engine.held(i).has_value();
    if (held) end_hold_locked(i);
    core_.changed_locked();
    return held;
}

void SessionMouse::heartbeat(const std::string& owner) {
    std::lock_guard lock(core_.mutex);
    holds_.heartbeat(owner, core_.model().ticks(), [this](std::size_t i) { return core_.engine.held(i).has_value(); });
}

int SessionMouse::release_owner(const std::string& owner) {
    std::lock_guard lock(core_.mutex);
    int released = 0;
    for (std::size_t i = 0; i < core_.engine.size(); ++i) {
        if (!core_.engine.held(i) || holds_.owner(i) != owner) continue;
        end_hold_locked(i);
        ++released;
        core_.add_log_locked("mouse", core_.labels[i] + ": hold released, the page went away");
    }
    if (released > 0) core_.changed_locked();
    return released;
}

}  // namespace host::serve
