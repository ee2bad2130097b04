/*
 * Chooses a module's loader by file extension and supplies bitmaps by id. bitmap_fetch asks the
 * runtime first and then looks for the path that bitmap_file builds, so both share one naming rule
 * for files.
 */
#include "host/cli/module_loader.h"

#include <cctype>
#include <filesystem>

#include "host/cli/usage_error.h"
#include "host/emulated_runtime.h"
#include "host/hex.h"
#include "host/native_runtime.h"
#include "host/render/dib.h"
#include "host/worker/worker_runtime.h"

namespace host::cli {

std::unique_ptr<ModuleRuntime> load_module(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower-casing lets ".GAU" and ".So" match. The cast to unsigned char is needed because
    // tolower is undefined for negative char values.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".so") return load_native_module(path);
    // The emulated module runs in a worker process: see host/worker/worker_runtime.h.
    if (ext == ".gau")
        return worker::load_in_worker(std::filesystem::path(path).filename().string(),
                                      [path] { return load_emulated_module(path); });
    throw UsageError(path + ": not a module (expected a .gau or a native .so)");
}

std::string bitmap_file(const std::string& dir, uint32_t id) {
    return (std::filesystem::path(dir) / (hex(id, {.prefix = false}) + ".bmp")).string();
}

render::BitmapStore::Fetch bitmap_fetch(const ModuleRuntime& runtime, const std::string& dir) {
    // The runtime is held by reference and must outlive the returned function; dir is copied.
    return [&runtime, dir](uint32_t id) -> std::optional<std::vector<uint8_t>> {
        if (std::optional<Bitmap> own = runtime.bitmap(id)) return std::move(own->dib);
        // An empty dir joined to a file name would search the current directory.
        if (dir.empty()) return std::nullopt;
        std::string file = bitmap_file(dir, id);
        std::error_code error;
        // With the error_code overload, a path that cannot be examined counts as no bitmap instead
        // of throwing.
        if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
        return render::read_bmp_file(file);
    };
}

}  // namespace host::cli
