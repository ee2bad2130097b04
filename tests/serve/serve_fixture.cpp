/*
 * Makes the gauges the session and server tests run on, with made-up bitmaps for native builds.
 * load() hands them out through a gauge's fetch callback, while write_native_faceplates() puts the
 * same faceplates on disk, so a gauge here and one in a separate process get one size and colour.
 * The sizes stand in both places and must change together.
 */
#include "tests/serve/serve_fixture.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "brevanolis/bitmap_ids.h"
#include "tesmora/bitmap_ids.h"
#include "host/base/hex.h"
#include "tests/support/backends.h"

namespace serve_tests {
namespace {

constexpr uint32_t kBrevanolisBackground = brevanolis::bitmap::faceplate;
constexpr uint32_t kTesmoraBackground = tesmora::bitmap::faceplate;

// A 24 bpp DIB of one colour: the renderer needs the faceplate's size; every other bitmap
// gets a small patch of a colour of its own, so a changed icon image changes the picture.
std::vector<uint8_t> solid_dib(int width, int height, uint32_t seed) {
    // DIB rows are padded to a multiple of four bytes: 418 pixels take 1254 bytes, padded to 1256.
    std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<uint8_t> dib(40 + stride * static_cast<std::size_t>(height));
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    dib[12] = 1;   // planes
    dib[14] = 24;  // bits per pixel
    // Each channel lands in 40 .. 239; seed 1 gives red 77, green 131, blue 93.
    uint8_t r = static_cast<uint8_t>(40 + seed * 37 % 200), g = static_cast<uint8_t>(40 + seed * 91 % 200),
            b = static_cast<uint8_t>(40 + seed * 53 % 200);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::size_t at = 40 + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            dib[at] = b, dib[at + 1] = g, dib[at + 2] = r;
        }
    return dib;
}

host::serve::LoadedGauge load(const std::string& name, uint32_t background, int width, int height,
                              testing_support::Backend backend) {
    host::serve::LoadedGauge g;
    g.file = testing_support::module_path(backend, name);
    g.host = testing_support::load_gauge(backend, name);
    // Emulated modules keep fetch unset, so nothing here replaces their own bitmaps.
    if (backend == testing_support::Backend::emulated) return g;
    // Captured by value: the callback outlives these parameters.
    g.fetch = [=](uint32_t id) -> std::optional<std::vector<uint8_t>> {
        if (id == background) return solid_dib(width, height, 1);
        return solid_dib(24, 24, id);
    };
    return g;
}

}  // namespace

std::vector<host::serve::LoadedGauge> gauges(std::initializer_list<const char*> names,
                                             testing_support::Backend backend) {
    std::vector<host::serve::LoadedGauge> loaded;
    // Copied into a std::string so that == compares text, not pointers.
    for (std::string name : names) {
        if (name == "Brevanolis") loaded.push_back(load(name, kBrevanolisBackground, 418, 366, backend));
        else if (name == "TESMORA") loaded.push_back(load(name, kTesmoraBackground, 418, 180, backend));
        else throw std::invalid_argument("no gauge " + name);
    }
    return loaded;
}

std::vector<host::serve::LoadedGauge> both_gauges() { return gauges({"Brevanolis", "TESMORA"}); }

void write_native_faceplates(const std::string& dir) {
    struct Face {
        uint32_t id;
        int width, height;
    };
    for (Face f : {Face{kBrevanolisBackground, 418, 366}, Face{kTesmoraBackground, 418, 180}}) {
        std::vector<uint8_t> dib = solid_dib(f.width, f.height, 1);
        uint32_t size = static_cast<uint32_t>(14 + dib.size()), offset = 14 + 40;
        std::vector<uint8_t> file{'B', 'M'};
        // File size, the reserved fields and the pixel offset, low byte first; with the two
        // letters they fill the 14-byte file header.
        for (uint32_t word : {size, 0u, offset})
            for (int b = 0; b < 4; ++b) file.push_back(static_cast<uint8_t>(word >> (8 * b)));
        file.insert(file.end(), dib.begin(), dib.end());
        // The temporary stream closes at the end of the statement, so each file is complete before
        // the next one or the return.
        std::ofstream(dir + "/" + host::hex(f.id, {.prefix = false}) + ".bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
}

// Counts entries, not occurrences: an entry holding the needle twice adds one.
int count_log(const std::vector<host::serve::LogEntry>& log, const std::string& needle) {
    int n = 0;
    for (const host::serve::LogEntry& e : log) n += e.text.find(needle) != std::string::npos;
    return n;
}

}  // namespace serve_tests
