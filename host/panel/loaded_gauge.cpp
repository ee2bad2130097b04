/*
 * Builds the record of a loaded gauge in stages: load_gauge_file sets the host and the bitmap
 * source, bitmaps_of makes the bitmap store on first use, and size_gauge draws on that store to
 * find the size. The host must be set before either of the last two is called.
 */
#include "host/panel/loaded_gauge.h"

#include "host/base/hex.h"
#include "host/gauge/gauge_loader.h"
#include "host/render/module_bitmaps.h"

namespace host::panel {

LoadedGauge load_gauge_file(const std::string& path, const std::string& bitmap_dir) {
    LoadedGauge g;
    g.file = path;
    g.host = load_gauge(path);
    g.fetch = render::bitmap_fetch(*g.host, bitmap_dir);
    return g;
}

render::BitmapStore& bitmaps_of(LoadedGauge& g) {
    if (!g.bitmaps) {
        // A record filled in without a `fetch` falls back to the module alone, with no bitmap
        // folder.
        render::BitmapStore::Fetch fetch = g.fetch ? g.fetch : render::bitmap_fetch(*g.host, "");
        g.bitmaps = std::make_unique<render::BitmapStore>(std::move(fetch), g.host->describe());
    }
    return *g.bitmaps;
}

void size_gauge(LoadedGauge& g, const std::string& what) {
    // A gauge already sized is left as it is, so repeated calls cost nothing.
    if (g.width > 0) return;
    const auto& elements = g.host->elements();
    // No elements, a negative id and a bitmap that can't be fetched all end as a null face, and so
    // in the one error below.
    const render::Image* face = elements.empty() || elements[0].bitmap_id < 0
                                    ? nullptr
                                    : bitmaps_of(g).get(static_cast<uint32_t>(elements[0].bitmap_id));
    if (face == nullptr)
        throw HostError(what + " has no background bitmap to size it by" +
                        (elements.empty() ? std::string(" (it has no elements)")
                                          : " (" + hex(static_cast<uint32_t>(elements[0].bitmap_id)) + ")"));
    g.width = face->width;
    g.height = face->height;
}

}  // namespace host::panel
