/*
 * Turns a canvas into the bytes of a bitmap file and writes them to disk. Encoding first settles
 * the palette and one index per pixel for 4 and 8 bits, then computes the sizes, since the headers
 * that come first in the output already state them, and finally appends headers, colour table and
 * rows.
 */
#include "art/bmp.h"

#include <fstream>
#include <stdexcept>

#include "art/palette.h"

namespace art {

namespace {
// Low byte first, as the format demands; put32 builds on this, so 1078 goes out as 36 04 00 00 in
// hex.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> encode_bmp(const Bitmap& bm) {
    const Canvas& img = bm.image;
    if (bm.bits != 4 && bm.bits != 8 && bm.bits != 24) throw std::logic_error("unsupported depth");
    if (img.width() <= 0 || img.height() <= 0) throw std::logic_error("empty bitmap");

    const std::size_t entries = bm.bits == 24 ? 0 : (std::size_t(1) << bm.bits);
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> index;
    if (entries) {
        palette = bm.palette.empty() ? build_palette(img, entries, bm.keep) : bm.palette;
        if (palette.size() > entries) throw std::logic_error("fixed palette too large");
        index = map_to_palette(img, palette);
        // A supplied palette has to match exactly: map_to_palette would quietly pick the nearest
        // entry, so every pixel is compared again.
        if (!bm.palette.empty()) {
            for (std::size_t i = 0; i < index.size(); ++i)
                if (!(palette[index[i]] == img.pixels()[i]))
                    throw std::logic_error("a pixel is not in the fixed palette");
        }
    }

    // Rounds up to whole 32-bit groups: 19 pixels at 8 bits are 152 bits, (152 + 31) / 32 = 5, so
    // 20 bytes.
    const std::uint32_t row_bytes = ((std::uint32_t(img.width()) * std::uint32_t(bm.bits) + 31) / 32) * 4;
    const std::uint32_t image_bytes = row_bytes * std::uint32_t(img.height());
    const std::uint32_t offset = 14 + 40 + std::uint32_t(entries) * 4;

    std::vector<std::uint8_t> out;
    out.reserve(offset + image_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + image_bytes);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, std::uint32_t(img.width()));
    put32(out, std::uint32_t(img.height()));  // positive: bottom-up
    put16(out, 1);
    put16(out, std::uint32_t(bm.bits));
    put32(out, 0);  // BI_RGB
    put32(out, image_bytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, std::uint32_t(entries));
    put32(out, 0);
    for (std::size_t i = 0; i < entries; ++i) {
        // The table has its full length however short the palette is, because offset counted all
        // entries.
        Rgb c = i < palette.size() ? palette[i] : Rgb{};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = img.height() - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(row_bytes, 0);
        for (int x = 0; x < img.width(); ++x) {
            const std::size_t i = std::size_t(y) * img.width() + x;
            switch (bm.bits) {
            case 24: {
                Rgb c = img.at(x, y);
                row[3 * x] = c.b;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.r;
                break;
            }
            case 8:
                row[x] = index[i];
                break;
            case 4:
                // The left pixel takes the high half: indexes 3 and 10 give 0x3A. OR-ing works
                // because the row starts as zeros, which also supply the padding.
                row[x / 2] |= std::uint8_t(x % 2 ? index[i] : index[i] << 4);
                break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void write_bmp(const Bitmap& bitmap, const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes = encode_bmp(bitmap);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path.string());
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace art
