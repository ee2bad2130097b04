/*
 * Turns a bitmap file into header fields, a palette and a top-row-first pixel array. read_bmp
 * loads the whole file, then checks it in stages: headers, format, palette extent, pixel extent.
 * Later stages index the data on the strength of earlier ones, so their order matters. The first
 * failure sets error and returns what was filled so far. Fields such as magic, planes and
 * image_size are recorded without being judged here, which leaves them for the tests to compare.
 */
#include "tests/art/bmp_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace arttest {

std::string to_string(Colour c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d, %d, %d)", c.r, c.g, c.b);
    return buf;
}

namespace {
// Starts at the highest byte and shifts down to the lowest, so the bytes 42 4D read as 0x4D42. The
// caller must make sure that at + n stays within d.
std::uint32_t le(const std::vector<std::uint8_t>& d, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | d[at + std::size_t(i)];
    return v;
}
}  // namespace

BmpFile read_bmp(const std::filesystem::path& path) {
    BmpFile f;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        f.error = "cannot open " + path.string();
        return f;
    }
    std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    f.bytes_on_disk = d.size();
    if (d.size() < 54) {
        f.error = "shorter than the two headers";
        return f;
    }
    f.magic = std::uint16_t(le(d, 0, 2));
    f.size_field = le(d, 2, 4);
    f.pixel_offset = le(d, 10, 4);
    f.header_size = le(d, 14, 4);
    f.width = std::int32_t(le(d, 18, 4));
    f.height = std::int32_t(le(d, 22, 4));
    f.planes = std::uint16_t(le(d, 26, 2));
    f.bit_count = std::uint16_t(le(d, 28, 2));
    f.compression = le(d, 30, 4);
    f.image_size = le(d, 34, 4);
    f.colours_used = le(d, 46, 4);
    if (f.header_size != 40 || f.width <= 0 || f.height <= 0 || f.compression != 0) {
        f.error = "not a plain bottom-up BITMAPINFOHEADER bitmap";
        return f;
    }
    if (f.bit_count != 4 && f.bit_count != 8 && f.bit_count != 24) {
        f.error = "unexpected bit count " + std::to_string(f.bit_count);
        return f;
    }
    std::size_t entries = 0;
    // A zero colour count means a full palette: 16 entries at 4 bits, 256 at 8 bits.
    if (f.bit_count <= 8) entries = f.colours_used ? f.colours_used : (std::size_t(1) << f.bit_count);
    if (14 + 40 + entries * 4 > d.size()) {
        f.error = "palette runs past the end";
        return f;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t p = 54 + 4 * i;
        // Palette entries are stored blue first, hence the reversed order; the fourth byte is
        // skipped.
        f.palette.push_back({d[p + 2], d[p + 1], d[p]});
    }
    // Rows are padded to whole 32-bit words: 10 pixels at 4 bits make 40 bits, which round up to 2
    // words or 8 bytes.
    const std::size_t row = ((std::size_t(f.width) * f.bit_count + 31) / 32) * 4;
    if (f.pixel_offset + row * std::size_t(f.height) > d.size()) {
        f.error = "pixel rows run past the end";
        return f;
    }
    f.pixels.resize(std::size_t(f.width) * f.height);
    if (f.bit_count <= 8) f.index.resize(f.pixels.size());
    for (int y = 0; y < f.height; ++y) {
        const std::size_t base = f.pixel_offset + row * std::size_t(f.height - 1 - y);  // bottom-up
        for (int x = 0; x < f.width; ++x) {
            const std::size_t i = std::size_t(y) * f.width + x;
            if (f.bit_count == 24) {
                f.pixels[i] = {d[base + 3 * x + 2], d[base + 3 * x + 1], d[base + 3 * x]};
                continue;
            }
            const std::uint8_t byte = d[base + (f.bit_count == 8 ? x : x / 2)];
            // At 4 bits the left pixel of a pair sits in the high half of the byte: x = 4 reads
            // the high half of byte 2, x = 5 the low half.
            const std::uint8_t k = f.bit_count == 8 ? byte : (x % 2 ? byte & 0x0F : byte >> 4);
            if (k >= f.palette.size()) {
                f.error = "pixel index beyond the palette";
                return f;
            }
            f.index[i] = k;
            f.pixels[i] = f.palette[k];
        }
    }
    return f;
}

}  // namespace arttest
