/*
 * Builds the lookup from a bitmap id to its bytes: the gauge is asked first, then a folder of .bmp
 * files, and the result is empty when neither has the id.
 */
#include "host/render/module_bitmaps.h"

#include <filesystem>

#include "host/base/hex.h"
#include "host/render/dib.h"

namespace host::render {

std::string bitmap_file(const std::string& dir, uint32_t id) {
    return (std::filesystem::path(dir) / (hex(id, {.prefix = false}) + ".bmp")).string();
}

BitmapStore::Fetch bitmap_fetch(const GaugeHost& gauge, const std::string& dir) {
    // `gauge` is captured by reference and must outlive the returned function; `dir` is copied.
    return [&gauge, dir](uint32_t id) -> std::optional<std::vector<uint8_t>> {
        if (std::optional<Bitmap> own = gauge.bitmap(id)) return std::move(own->dib);
        if (dir.empty()) return std::nullopt;
        std::string file = bitmap_file(dir, id);
        std::error_code error;
        // With `error` passed, a failed check gives false instead of throwing.
        if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
        return read_bmp_file(file);
    };
}

}  // namespace host::render
