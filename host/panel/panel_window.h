// One [WindowNN] of a panel.cfg, loaded: its background at the window's size and a gauge per
// gauge line, placed and scaled.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/loaded_gauge.h"
#include "host/panel/panel_cfg.h"
#include "host/render/image.h"

namespace host::panel {

class PanelWindow {
public:
    // Loads every gauge of `window`, modules from `gauges_dir`, the background beside
    // `panel_cfg`. Throws InputError "PANEL_CFG:LINE: ..." for a line that cannot be
    // served (no such module or gauge, a gauge outside the window, no background file) and
    // HostError with the same prefix when a module or bitmap fails to load.
    PanelWindow(const Window& window, const std::string& panel_cfg, const std::string& gauges_dir);

    const Window& window() const { return window_; }
    int width() const { return background_.width; }
    int height() const { return background_.height; }
    const render::Image& background() const { return background_; }  // at the window's size
    // Each line's gauge, placed and sized, in line order; taken by whoever runs them.
    std::vector<LoadedGauge>& gauges() { return gauges_; }

private:
    void load_gauge(const GaugeLine& line, const std::string& gauges_dir);

    Window window_;
    std::string name_;  // the panel.cfg as messages call it
    render::Image background_;
    std::vector<LoadedGauge> gauges_;
};

// A panel.cfg's window as the commands take it: the file read (bounded) and parsed, window
// `number` (default the first) loaded with modules from `gauges_dir` (empty: the `gauges`
// folder beside the panel folder). Throws as parse_panel_cfg, choose_window and PanelWindow do.
struct OpenedWindow {
    PanelWindow window;
    std::vector<std::string> warnings;  // one line each, for the end of a run
    std::string gauges_dir;             // where its modules came from
};
OpenedWindow open_window(const std::string& panel_cfg, std::optional<int> number, const std::string& gauges_dir);

}  // namespace host::panel
