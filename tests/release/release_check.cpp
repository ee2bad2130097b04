/*
 * Compares a module file with a fixed table of what it ought to hold and returns a line of text
 * for each mismatch, so an empty list means none was found. The tables are put together from runs
 * of consecutively numbered bitmaps. The check parses the file first, and a malformed one throws
 * before anything is compared. After that, findings are collected and the work goes on, so one
 * call reports them together. The header stamps are read from the raw bytes in a second pass over
 * the file, which relies on that first parse having succeeded.
 */
#include "tests/release/release_check.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "host/base/hex.h"
#include "host/inspect/module_checks.h"
#include "host/pe/pe_image.h"

namespace release {
namespace {

// Ids run on from first: run(0x1500, 4, 68, 25, 8) gives 0x1500 to 0x1503, all 68 by 25 at 8 bits
// a pixel.
std::vector<BitmapSpec> run(uint32_t first, int count, int32_t width, int32_t height, uint16_t bpp) {
    std::vector<BitmapSpec> out;
    for (int i = 0; i < count; ++i) out.push_back({first + static_cast<uint32_t>(i), width, height, bpp});
    return out;
}

ModuleSpec make_spec(std::string name, std::initializer_list<std::vector<BitmapSpec>> runs) {
    ModuleSpec spec{std::move(name), {}};
    for (const auto& r : runs) spec.bitmaps.insert(spec.bitmaps.end(), r.begin(), r.end());
    return spec;
}

// Checks no bounds, so the caller must know that offset + 4 is within bytes.
uint32_t u32_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The PE image checksum: 16-bit one's-complement sum of the file with the checksum field as
// zero, plus the file's length.
uint32_t pe_checksum(const std::vector<uint8_t>& bytes, std::size_t checksum_offset) {
    uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // i is even, so the field's two halves are skipped when its offset is even too.
        if (i == checksum_offset || i == checksum_offset + 2) continue;
        // An odd-length file ends in a single byte, which counts as if a zero followed it.
        sum += bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
        // Adds the carry back in at the low end: 0xFFFF + 2 is 0x10001, which folds to 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + bytes.size());
}

// A build stamps no time into the header, so that the same source gives the same file; the
// checksum is the one a loader would compute.
std::vector<std::string> header_stamp_problems(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t pe = u32_at(bytes, 0x3C);  // the image loaded, so the headers are in the file
    // The timestamp follows the 4-byte signature, the machine and the section count. The checksum
    // is 64 bytes into the optional header, which starts 24 bytes after pe. With pe at 0x80 they
    // are at 0x88 and 0xD8.
    const std::size_t timestamp = pe + 8, checksum = pe + 24 + 64;
    std::vector<std::string> problems;
    if (u32_at(bytes, timestamp) != 0) problems.push_back("PE timestamp is " + host::hex(u32_at(bytes, timestamp), {.upper = true}) + ", not 0");
    if (u32_at(bytes, checksum) != pe_checksum(bytes, checksum))
        problems.push_back("PE checksum is " + host::hex(u32_at(bytes, checksum), {.upper = true}) + ", not " +
                           host::hex(pe_checksum(bytes, checksum), {.upper = true}));
    return problems;
}

}  // namespace

const ModuleSpec& radio_stack_spec() {
    static const ModuleSpec spec = make_spec(
        "Brevanolis.gau",
        {run(0x1500, 4, 68, 25, 8), run(0x1700, 2, 305, 239, 4), run(0x2100, 2, 19, 11, 8),
         run(0x2300, 2, 62, 32, 8), run(0x2400, 4, 68, 25, 8), run(0x3000, 1, 418, 366, 8),
         run(0x3100, 1, 9, 7, 8), run(0x3200, 2, 28, 11, 8), run(0x3400, 3, 67, 67, 8),
         run(0x3500, 3, 64, 67, 8), run(0x3600, 3, 68, 67, 8), run(0x3700, 3, 66, 36, 8),
         run(0x3800, 3, 44, 65, 8)});
    return spec;
}

// A change of size or depth needs a run of its own even where the ids go on: 0x2000 is 271 wide,
// 0x2001 to 0x2005 are 270.
const ModuleSpec& adf_transponder_spec() {
    static const ModuleSpec spec = make_spec(
        "TESMORA.gau",
        {run(0x1100, 1, 28, 14, 4), run(0x1101, 1, 28, 14, 8), run(0x1600, 1, 418, 180, 8),
         run(0x1700, 1, 40, 48, 24), run(0x1701, 2, 40, 48, 8), run(0x1800, 1, 55, 36, 24),
         run(0x1801, 1, 55, 36, 8), run(0x2000, 1, 271, 91, 4), run(0x2001, 5, 270, 91, 4),
         run(0x2006, 1, 10, 10, 4)});
    return spec;
}

std::vector<std::string> check_module(const std::string& path, const ModuleSpec& spec) {
    auto image = host::pe::Image::load_file(path);  // malformed files throw with their own line

    // What any module needs (machine, DLL, data exports, version resource, imports, TLS, SSE),
    // then what ours promise besides.
    std::vector<std::string> problems = host::inspect::module_problems(image, host::inspect::scan_for_sse(image));
    for (std::string& p : header_stamp_problems(path)) problems.push_back(std::move(p));
    if (image.export_dll_name() != spec.file_name)
        problems.push_back("export directory names '" + image.export_dll_name() + "', not '" + spec.file_name + "'");

    const auto& exports = image.exports();
    if (exports.size() != 2) problems.push_back("exports " + std::to_string(exports.size()) + " symbols, not 2");
    const std::pair<const char*, uint32_t> wanted[] = {{"Linkage", 1}, {"ImportTable", 2}};
    for (auto [name, ordinal] : wanted) {
        const host::pe::Export* e = image.find_export(name);
        if (e != nullptr && e->ordinal != ordinal)
            problems.push_back(std::string(name) + " has ordinal " + std::to_string(e->ordinal) +
                               ", not " + std::to_string(ordinal));
    }

    if (const auto& version = image.version()) {
        const uint16_t one[4] = {1, 0, 0, 0};
        if (!std::equal(one, one + 4, version->file)) problems.push_back("file version is not 1.0");
        if (!std::equal(one, one + 4, version->product)) problems.push_back("product version is not 1.0");
    }

    std::set<uint32_t> expected_ids;
    for (const BitmapSpec& b : spec.bitmaps) {
        // Recorded before the checks that skip the rest, so a bitmap too short for its header is
        // not also listed as unexpected.
        expected_ids.insert(b.id);
        std::optional<std::vector<uint8_t>> found = image.bitmap(b.id);
        if (!found) {
            problems.push_back("bitmap " + host::hex(b.id, {.upper = true}) + " is missing");
            continue;
        }
        const std::vector<uint8_t>& dib = *found;
        // 40 bytes is the size of a BITMAPINFOHEADER; the reads below reach up to offset 20.
        if (dib.size() < 40) {
            problems.push_back("bitmap " + host::hex(b.id, {.upper = true}) + " is too short for its header");
            continue;
        }
        int32_t width, height;
        uint16_t bpp;
        uint32_t compression;
        std::memcpy(&width, dib.data() + 4, 4);
        std::memcpy(&height, dib.data() + 8, 4);
        std::memcpy(&bpp, dib.data() + 14, 2);
        std::memcpy(&compression, dib.data() + 16, 4);
        // A negative height means rows stored top down, so -366 is accepted where 366 is wanted.
        if (width != b.width || std::abs(height) != b.height || bpp != b.bits_per_pixel)
            problems.push_back("bitmap " + host::hex(b.id, {.upper = true}) + " is " + std::to_string(width) + "x" +
                               std::to_string(std::abs(height)) + "x" + std::to_string(bpp) + ", not " +
                               std::to_string(b.width) + "x" + std::to_string(b.height) + "x" +
                               std::to_string(b.bits_per_pixel));
        if (compression != 0) problems.push_back("bitmap " + host::hex(b.id, {.upper = true}) + " is compressed");
    }
    for (uint32_t id : image.bitmap_ids())
        if (!expected_ids.count(id)) problems.push_back("unexpected bitmap " + host::hex(id, {.upper = true}));
    return problems;
}

}  // namespace release
