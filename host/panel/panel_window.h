// One [WindowNN] of a panel.cfg, loaded: a gauge host per gauge line, placed and scaled, and
// the window's picture composed from their frames over the background.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/panel/placement.h"
#include "host/render/frame_renderer.h"

namespace host::panel {

struct PanelGauge {
    GaugeLine line;
    std::string module_path;
    std::unique_ptr<GaugeHost> host;
    std::unique_ptr<render::BitmapStore> bitmaps;
    Placement placement;
    render::BitmapStore::Fetch fetch;  // what `bitmaps` reads, for a renderer of its own
};

class PanelWindow {
public:
    // Loads every gauge of `window`, modules from `gauges_dir`, the background beside
    // `panel_cfg`. Throws InputError "PANEL_CFG:LINE: ..." for a line that cannot be
    // served (no such module or gauge, a gauge outside the window, no background file) and
    // HostError with the same prefix when a module or bitmap fails to load.
    PanelWindow(const Window& window, const std::string& panel_cfg, const std::string& gauges_dir);

    // Modules side by side with no panel.cfg: lines gauge00, gauge01, ... in the order given,
    // each at (0, 0) in its own size, so that window pixels are each gauge's own. Nothing to
    // compose. Throws HostError when a module or its background bitmap fails to load.
    static PanelWindow of_modules(const std::vector<std::string>& paths, const std::string& bitmap_dir);

    const Window& window() const { return window_; }
    int width() const { return background_.width; }
    int height() const { return background_.height; }
    const render::Image& background() const { return background_; }  // at the window's size
    std::vector<PanelGauge>& gauges() { return gauges_; }

    // The gauge of line `key` ("gauge01", any case); throws InputError naming the lines there are.
    PanelGauge& gauge(const std::string& key);

    // The window: background, then each gauge's frame scaled into its place, in line order,
    // pure black left out. `views[i]` is one draw pass of gauges()[i].
    render::Image compose(const std::vector<std::vector<ElementView>>& views, const render::TextRenderer& text,
                          std::vector<std::string>* notes = nullptr);

private:
    PanelWindow() = default;
    void load_gauge(const GaugeLine& line, const std::string& gauges_dir);
    void add_gauge(GaugeLine line, std::string path, std::unique_ptr<GaugeHost> host,
                   render::BitmapStore::Fetch fetch);

    Window window_;
    std::string name_;  // the panel.cfg as messages call it
    render::Image background_;
    std::vector<PanelGauge> gauges_;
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
