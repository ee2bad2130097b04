#include "host/panel/panel_window.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "host/base/bounded_file.h"
#include "host/gauge/gauge_loader.h"
#include "host/render/module_bitmaps.h"
#include "host/base/hex.h"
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
    std::unique_ptr<GaugeHost> host = std::move(found.gauge);
    if (!same_name(host->gauge_name(), line.gauge))
        throw InputError(line.module + " declares no gauge '" + printable(line.gauge) + "' (it declares '" +
                         printable(host->gauge_name()) + "')");
    render::BitmapStore::Fetch fetch = render::bitmap_fetch(*host, found.bitmap_dir);
    add_gauge(line, found.path, std::move(host), std::move(fetch));
    const Placement& placement = gauges_.back().placement;
    if (placement.place.intersect(background_.bounds()).empty())
        throw InputError(line.key + " at (" + std::to_string(line.x) + "," + std::to_string(line.y) + ") size " +
                         std::to_string(placement.place.width) + "x" + std::to_string(placement.place.height) +
                         " lies entirely outside the " + std::to_string(width()) + "x" + std::to_string(height()) +
                         " window");
}

void PanelWindow::add_gauge(GaugeLine line, std::string path, std::unique_ptr<GaugeHost> host,
                            render::BitmapStore::Fetch fetch) {
    auto bitmaps = std::make_unique<render::BitmapStore>(fetch, host->describe());
    // The gauge's size is its first element's bitmap, as the renderer draws it.
    const render::Image* face = host->elements().empty() || host->elements()[0].bitmap_id < 0
                                    ? nullptr
                                    : bitmaps->get(static_cast<uint32_t>(host->elements()[0].bitmap_id));
    if (face == nullptr)
        throw HostError(line.module + " has no background bitmap to size " + line.key + " by" +
                        (host->elements().empty()
                             ? std::string()
                             : " (" + hex(static_cast<uint32_t>(host->elements()[0].bitmap_id)) + ")"));
    Placement placement = place_gauge(line, face->width, face->height);
    gauges_.push_back(
        PanelGauge{std::move(line), std::move(path), std::move(host), std::move(bitmaps), placement, std::move(fetch)});
}

PanelWindow PanelWindow::of_modules(const std::vector<std::string>& paths, const std::string& bitmap_dir) {
    if (paths.size() > limits::kWindowGauges)
        throw InputError(std::to_string(paths.size()) + " modules: at most " +
                              std::to_string(limits::kWindowGauges) + " run together");
    PanelWindow window;
    int width = 1, height = 1;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string key = (i < 10 ? "gauge0" : "gauge") + std::to_string(i);
        std::unique_ptr<GaugeHost> host = host::load_gauge(paths[i]);
        render::BitmapStore::Fetch fetch = render::bitmap_fetch(*host, bitmap_dir);
        GaugeLine line{key, std::filesystem::path(paths[i]).stem().string(), host->gauge_name(), 0, 0, {}, {}, 0};
        window.add_gauge(std::move(line), paths[i], std::move(host), std::move(fetch));
        width = std::max(width, window.gauges_.back().placement.place.width);
        height = std::max(height, window.gauges_.back().placement.place.height);
    }
    window.background_ = render::Image(width, height);
    window.name_ = "the modules";
    return window;
}

PanelGauge& PanelWindow::gauge(const std::string& key) {
    for (PanelGauge& g : gauges_)
        if (same_name(g.line.key, key)) return g;
    std::string have;
    for (const PanelGauge& g : gauges_) have += (have.empty() ? "" : ", ") + g.line.key;
    throw InputError("no gauge line '" + printable(key) + "' in " + window_section(window_.number) + " (" +
                     (have.empty() ? "it has none" : have) + ")");
}

render::Image PanelWindow::compose(const std::vector<std::vector<ElementView>>& views, const render::TextRenderer& text,
                                   std::vector<std::string>* notes) {
    render::Image out = background_;
    for (std::size_t i = 0; i < gauges_.size() && i < views.size(); ++i) {
        PanelGauge& g = gauges_[i];
        std::vector<render::RenderNote> drawn;
        render::Image face = render::render_frame(g.host->elements(), views[i], *g.bitmaps, text, &drawn);
        render::blit_keyed(out, g.placement.scaled(std::move(face)), g.placement.place.x, g.placement.place.y);
        if (notes != nullptr)
            for (const auto& n : drawn)
                notes->push_back(g.line.key + " element " + std::to_string(n.element) + ": " + n.what);
    }
    return out;
}

OpenedWindow open_window(const std::string& panel_cfg, std::optional<int> number, const std::string& gauges_dir) {
    std::vector<uint8_t> bytes = read_bounded_file(panel_cfg, limits::kPanelCfgBytes, "panel.cfg");
    PanelConfig config = parse_panel_cfg(std::string(bytes.begin(), bytes.end()), panel_cfg);
    const Window& chosen = choose_window(config, number, panel_cfg);
    std::string dir = gauges_dir.empty() ? default_gauges_dir(panel_cfg) : gauges_dir;
    return OpenedWindow{PanelWindow(chosen, panel_cfg, dir), std::move(config.warnings), dir};
}

}  // namespace host::panel
