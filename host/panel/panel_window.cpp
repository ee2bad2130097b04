#include "host/panel/panel_window.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "host/base/bounded_file.h"
#include "host/render/module_bitmaps.h"
#include "host/limits.h"
#include "host/panel/gauge_folder.h"
#include "host/base/printable.h"
#include "host/render/dib.h"
#include "host/render/scale.h"

namespace host::panel {
namespace {



bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Runs `load` for the line `line`: what it throws comes back prefixed "NAME:LINE: ".
template <class F>
void at_line(const std::string& name, int line, F load) {
    std::string where = name + ":" + std::to_string(line) + ": ";
    try {
        load();
    } catch (const InputError& e) {
        throw InputError(where + e.what());
    } catch (const HostError& e) {
        throw HostError(where + e.what());
    }
}

}  // namespace

PanelWindow::PanelWindow(const Window& window, const std::string& panel_cfg, const std::string& gauges_dir)
    : window_(window), name_(printable(panel_cfg, limits::kErrorLineBytes / 4)) {
    std::optional<render::Image> picture;
    if (!window.background.empty()) {
        std::filesystem::path file = std::filesystem::path(panel_cfg).parent_path() / window.background;
        at_line(name_, window.background_line, [&] {
            std::error_code error;
            if (!std::filesystem::exists(file, error))
                throw InputError("no background bitmap " + printable(file.string(), limits::kErrorLineBytes / 4));
            picture = render::decode_dib(render::read_bmp_file(file.string()));
        });
    }
    at_line(name_, window.line, [&] {
        if (window.size_width) return;
        if (!picture) throw InputError(window_section(window.number) + " has no size_mm and no file= to size it");
        if (picture->width > limits::kPanelSidePixels || picture->height > limits::kPanelSidePixels)
            throw InputError(window_section(window.number) + " has no size_mm and its bitmap is larger than " +
                             std::to_string(limits::kPanelSidePixels) + " pixels a side");
    });
    int width = window.size_width.value_or(picture ? picture->width : 0);
    int height = window.size_height.value_or(picture ? picture->height : 0);
    if (picture && (picture->width != width || picture->height != height))
        background_ = render::scale_nearest(*picture, width, height);
    else if (picture)
        background_ = std::move(*picture);
    else
        background_ = render::Image(width, height);
    for (const GaugeLine& line : window.gauges) at_line(name_, line.line, [&] { load_gauge(line, gauges_dir); });
}

void PanelWindow::load_gauge(const GaugeLine& line, const std::string& gauges_dir) {
    FoundModule found = load_from_gauges(gauges_dir, line.module);
    LoadedGauge g;
    g.file = found.path;
    g.host = std::move(found.gauge);
    if (!same_name(g.host->gauge_name(), line.gauge))
        throw InputError(line.module + " declares no gauge '" + printable(line.gauge) + "' (it declares '" +
                         printable(g.host->gauge_name()) + "')");
    g.fetch = render::bitmap_fetch(*g.host, found.bitmap_dir);
    g.line = line.key;
    size_gauge(g, line.module);
    Placement placement = place_gauge(line, g.width, g.height);
    if (placement.place.intersect(background_.bounds()).empty())
        throw InputError(line.key + " at (" + std::to_string(line.x) + "," + std::to_string(line.y) + ") size " +
                         std::to_string(placement.place.width) + "x" + std::to_string(placement.place.height) +
                         " lies entirely outside the " + std::to_string(width()) + "x" + std::to_string(height()) +
                         " window");
    g.placement = placement;
    gauges_.push_back(std::move(g));
}

OpenedWindow open_window(const std::string& panel_cfg, std::optional<int> number, const std::string& gauges_dir) {
    std::vector<uint8_t> bytes = read_bounded_file(panel_cfg, limits::kPanelCfgBytes, "panel.cfg");
    PanelConfig config = parse_panel_cfg(std::string(bytes.begin(), bytes.end()), panel_cfg);
    const Window& chosen = choose_window(config, number, panel_cfg);
    std::string dir = gauges_dir.empty() ? default_gauges_dir(panel_cfg) : gauges_dir;
    return OpenedWindow{PanelWindow(chosen, panel_cfg, dir), std::move(config.warnings), dir};
}

}  // namespace host::panel
