// One [WindowNN] of a panel.cfg, loaded: a gauge per gauge line, placed and sized, a
// placeholder for each line whose gauge cannot be drawn, and the window's backdrop: its
// background at the window's size with the placeholders drawn in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/gauge_folder.h"
#include "host/panel/loaded_gauge.h"
#include "host/panel/panel_cfg.h"
#include "host/panel/placeholder.h"
#include "host/render/image.h"

namespace host::render {
class TextRenderer;
}

namespace host::panel {

// What a command asks of a window beyond what its panel.cfg says.
struct DrawOptions {
    int resolution = 0;   // 1024: file_1024= before file=
    bool night = false;   // file_1024_night= first
    bool strict = false;  // every warning is an error: the window is not drawn
    std::string root;     // --root: the simulator's folder paths may climb within; empty: none
};

class PanelWindow {
public:
    // Loads every gauge of `window`: modules from `gauges_dir`, then from the panel folder
    // (the one holding `panel_cfg`), the background from the panel folder. What a line asks
    // that cannot be had is a placeholder or a problem in problems(), never a throw.
    PanelWindow(const Window& window, const std::string& panel_cfg, const std::string& gauges_dir,
                const DrawOptions& options = {});

    const Window& window() const { return window_; }
    int width() const { return background_.width; }
    int height() const { return background_.height; }
    // The bitmap (or fill) at the window's size; backdrop() adds the placeholders.
    const render::Image& background() const { return background_; }
    render::Image backdrop(const render::TextRenderer& text) const;
    // "file_1024=panel.bmp", "background_color 16,16,16", "no background": what was drawn.
    const std::string& background_source() const { return background_source_; }
    // Each line's gauge, placed and sized, in line order; taken by whoever runs them.
    std::vector<LoadedGauge>& gauges() { return gauges_; }
    const std::vector<LoadedGauge>& gauges() const { return gauges_; }
    const std::vector<Placeholder>& placeholders() const { return placeholders_; }
    // What loading found, in line order; the reader's own are in window().problems.
    const std::vector<Problem>& problems() const { return problems_; }

private:
    void load_background(const std::string& panel_dir, const DrawOptions& options);
    void load_gauge(const GaugeLine& line, const std::vector<ModuleDir>& dirs);
    void add_placeholder(const GaugeLine& line, const std::string& why);
    void problem(Problem::Level level, int line, std::string what);

    Window window_;
    render::Image background_;
    std::string background_source_;
    std::vector<LoadedGauge> gauges_;
    std::vector<Placeholder> placeholders_;
    std::vector<Problem> problems_;
};

// A panel.cfg read (bounded), with where its modules come from.
struct PanelFile {
    std::string path;  // as given
    PanelConfig config;
    std::string gauges_dir;  // --gauges, or the `gauges` folder beside the panel folder
};
// Throws HostError when the file cannot be read, InputError when `root` (--root) is given
// and does not hold the panel folder.
PanelFile read_panel_file(const std::string& panel_cfg, const std::string& gauges_dir, const std::string& root = "");

// How far the file's paths may climb: the panel and gauges folders' depths inside `root`.
Climb climb_within(const std::string& panel_cfg, const std::string& gauges_dir, const std::string& root);

// A loaded window's problems as a command shows them: each "NAME:LINE: ...", errors first,
// then warnings, each in line order; the lines outside any window are the window's too.
struct WindowReport {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string others;  // one line summing up the other sections' problems, or empty
};
WindowReport report_window(const PanelConfig& config, const PanelWindow& window, bool strict);

// A window with errors is not drawn: what() is one line saying so; lines() every error,
// then every warning, to print before it, and others() the summary of the other sections.
class PanelRefused : public InputError {
public:
    PanelRefused(const std::string& what, std::vector<std::string> lines, std::string others)
        : InputError(what), lines_(std::move(lines)), others_(std::move(others)) {}
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& others() const { return others_; }

private:
    std::vector<std::string> lines_;
    std::string others_;
};

// A panel.cfg's window as the commands take it, loaded with modules from the file's gauges
// folder. Throws PanelRefused when it has errors (with options.strict: any problem).
struct OpenedWindow {
    PanelWindow window;
    std::vector<std::string> warnings;  // one line each, for the end of a run
    std::string others;                 // the other sections' problems in one line, or empty
    std::string gauges_dir;             // where its modules came from
};
OpenedWindow open_window(const PanelFile& file, const Window& window, const DrawOptions& options = {});

}  // namespace host::panel
