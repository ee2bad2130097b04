// Runs steps against a loaded gauge: frames, variables, clicks and pictures, printing what
// happens when it has somewhere to print.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/render/frame_renderer.h"
#include "host/engine/steps.h"

namespace gaugehost {

// A button a `press` step put down: until its `release`, after every frame it repeats where
// its area asks for it, on the live panel's schedule.
struct HeldButton {
    int32_t x = 0, y = 0;  // as the press gave them
    bool repeats = false;  // its area repeats while held
    uint64_t frames = 0;   // frames drawn since the press

    // Held at (x, y) after a press that reached `area` (-1: none, never repeats).
    static HeldButton after_press(const host::GaugeHost& gauge, int32_t x, int32_t y, int area);
    // Counts a frame drawn; whether the button repeats now, before the next frame.
    bool repeat_due();
};

class Session {
public:
    // `log`: where frames, clicks, key events and sounds are printed (nullptr: nowhere).
    // `warnings`: clicks that reach no area and elements that could not be drawn.
    Session(host::GaugeHost& gauge, host::render::BitmapStore& bitmaps, const host::render::TextRenderer& text,
            std::ostream* log, std::ostream& warnings);

    void install();  // service codes 0 to 5
    void apply(const Step& step);
    std::vector<host::ElementView> frame();
    void redraw();
    void render(const std::string& path);  // one frame, written as a PNG
    int frames_run() const { return frames_; }

private:
    void pointer(const Step& step);  // click, hold, press
    void print_frame(const std::vector<host::ElementView>& views);
    void report_events();

    host::GaugeHost& gauge_;
    host::render::BitmapStore& bitmaps_;
    const host::render::TextRenderer& text_;
    std::ostream* log_;
    std::ostream& warnings_;
    int frames_ = 0;
    std::optional<HeldButton> held_;
};

// "click", "hold" or "press": how the output names a pointer step.
std::string verb_of(const Step& step);

// Where a click or hold goes: "370,340", "gauge01:370,340".
std::string at(const Step& step);

// One line for a step, for messages: "click 370,340", "script line 4".
std::string describe(const Step& step);

// Applies each step in order; an error names the step it came from.
template <class StepSession> void apply_steps(StepSession& session, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        try {
            session.apply(step);
        } catch (const host::HostError& e) {
            throw host::HostError(describe(step) + ": " + e.what());
        } catch (const InputError& e) {
            throw InputError(describe(step) + ": " + e.what());
        }
    }
}

}  // namespace gaugehost
