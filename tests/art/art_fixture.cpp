/*
 * Supplies the art tests with their shared data: where the build put the bitmaps and the
 * generator, parsed bitmaps on request, and a flat list of expected sizes and depths. A module
 * name and a numeric id become a path through hex_id, so a lookup depends on the four-digit lower
 * case file names. Parsed files and the list live in function-local statics, which keeps the
 * returned references usable across tests. A failed read comes back as a BmpFile with its error
 * text set, so that text has to be checked before pixels are used.
 */
#include "tests/art/art_fixture.h"

#include <cstdio>
#include <map>
#include <utility>

namespace arttest {

std::filesystem::path generated_dir() { return ART_FIXTURE_DIR; }
std::filesystem::path generator_path() { return ART_GENERATOR; }

std::string hex_id(unsigned id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04x", id);
    return buf;
}

// A map node does not move when others are inserted, so a test may hold several of these
// references at once. A failed read is cached too and is not tried again.
const BmpFile& bitmap(std::string_view module, unsigned id) {
    static std::map<std::pair<std::string, unsigned>, BmpFile> cache;
    auto key = std::make_pair(std::string(module), id);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, read_bmp(generated_dir() / module / (hex_id(id) + ".bmp"))).first;
    return it->second;
}

void PrintTo(const Expected& e, std::ostream* os) { *os << e.module << ' ' << hex_id(e.id); }

const std::vector<Expected>& all_bitmaps() {
    static const std::vector<Expected> list = [] {
        struct Run {
            std::string_view module;
            unsigned first, count;
            int w, h, bits;
        };
        // A row stands for count consecutive ids that share a size and depth: 0x2001 with count 5
        // yields 0x2001 to 0x2005, and 0x2006 has its own row because its size differs.
        const Run runs[] = {
            {"brevanolis", 0x3000, 1, 418, 366, 8},  // faceplate
            {"brevanolis", 0x2400, 4, 68, 25, 8},    // COM ACT lamp
            {"brevanolis", 0x1500, 4, 68, 25, 8},    // NAV ACT lamp
            {"brevanolis", 0x3200, 2, 28, 11, 8},    // DME / SPD label
            {"brevanolis", 0x2100, 2, 19, 11, 8},    // NM / KT unit
            {"brevanolis", 0x2300, 2, 62, 32, 8},    // ON
            {"brevanolis", 0x3100, 1, 9, 7, 8},      // CDI marker
            {"brevanolis", 0x3400, 3, 67, 67, 8},    // DME 1
            {"brevanolis", 0x3500, 3, 64, 67, 8},    // KNT 1
            {"brevanolis", 0x3600, 3, 68, 67, 8},    // DME 2
            {"brevanolis", 0x3700, 3, 66, 36, 8},    // KNT 2
            {"brevanolis", 0x3800, 3, 44, 65, 8},    // ATC
            {"brevanolis", 0x1700, 2, 305, 239, 4},  // screen mask
            {"tesmora", 0x1600, 1, 418, 180, 8},     // faceplate
            {"tesmora", 0x1100, 1, 28, 14, 4},       // ACT lamp, unlit
            {"tesmora", 0x1101, 1, 28, 14, 8},       // ACT lamp, lit
            {"tesmora", 0x1800, 1, 55, 36, 24},      // ON raised
            {"tesmora", 0x1801, 1, 55, 36, 8},       // ON pressed
            {"tesmora", 0x1700, 1, 40, 48, 24},      // VFR raised
            {"tesmora", 0x1701, 2, 40, 48, 8},       // VFR pressed
            {"tesmora", 0x2000, 1, 271, 91, 4},      // self-test, unlit
            {"tesmora", 0x2001, 5, 270, 91, 4},      // splash steps
            {"tesmora", 0x2006, 1, 10, 10, 4},       // self-test, done
        };
        std::vector<Expected> out;
        for (const auto& r : runs)
            for (unsigned i = 0; i < r.count; ++i) out.push_back({r.module, r.first + i, r.w, r.h, r.bits});
        return out;
    }();
    return list;
}

}  // namespace arttest
