// Steps against a panel.cfg window: variables and frames reach every gauge in line order,
// clicks and holds go to the gauge their step names, in window pixels mapped through its scale.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/panel/panel_window.h"
#include "host/tools/session.h"
#include "host/engine/steps.h"

namespace gaugehost {

class WindowSession {
public:
    // `log`: where frames, clicks, key events and sounds are printed (nullptr: nowhere), each
    // gauge's lines marked with its line name. `warnings`: what only deserves a warning.
    WindowSession(host::panel::PanelWindow& window, const host::render::TextRenderer& text, std::ostream* log,
                 std::ostream& warnings);

    void install();  // every gauge, in line order
    void apply(const Step& step);
    void frame();
    void redraw(host::panel::PanelGauge& g);
    void render(const std::string& path);  // one frame, the window written as a PNG

    // Which mouse area of its gauge a click at window pixel (x, y) reaches, -1 for none.
    int click(const Step& step);

private:
    void report_events(host::panel::PanelGauge& gauge);
    void print_pointer(const host::panel::PanelGauge& gauge, const std::string& verb, int32_t x, int32_t y,
                       std::optional<host::panel::Point> at, int area);
    std::size_t index_of(const host::panel::PanelGauge& gauge) const;
    void repeat_held();
    void all(const std::function<void(host::GaugeHost&)>& action);

    host::panel::PanelWindow& window_;
    const host::render::TextRenderer& text_;
    std::ostream* log_;
    std::ostream& warnings_;
    std::vector<std::vector<host::ElementView>> views_;  // the last frame, gauge by gauge
    int frames_ = 0;
    std::vector<std::optional<HeldButton>> held_;  // by gauge: the button a press put down
};

}  // namespace gaugehost
