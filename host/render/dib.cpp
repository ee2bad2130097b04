/*
 * Turns the bytes of an uncompressed Windows bitmap into an Image. parse_dib checks the header and
 * works out where palette and pixels lie, and decode_dib relies on those checks to index the bytes
 * directly. A .bmp file takes one step more: its file header is dropped and its pixels are moved
 * up against the palette, so that the same parser can judge the result. Bad content is refused
 * through one helper that throws HostError.
 */
#include "host/render/dib.h"

#include "host/base/bounded_file.h"
#include "host/limits.h"
#include "host/base/printable.h"

#include <cstring>

namespace host::render {
namespace {

// Larger than any gauge bitmap; keeps width × height × 3 far from overflow.
constexpr int32_t kMaxSide = 16384;

// Span indexing is unchecked, so callers must first make sure that at + 1 lies inside b.
uint16_t le16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t le32(std::span<const uint8_t> b, std::size_t at) {
    // Each byte is widened before its shift: 0x80 or more shifted left by 24 would not fit in an
    // int.
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

[[noreturn]] void bad(const std::string& why) { throw HostError("malformed bitmap: " + why); }

}  // namespace

DibInfo parse_dib(std::span<const uint8_t> dib) {
    // Forty bytes cover every field read below, the last being colours_used at bytes 32 to 35.
    if (dib.size() < 40) bad("shorter than a BITMAPINFOHEADER (" + std::to_string(dib.size()) + " bytes)");
    DibInfo info;
    info.header_size = le32(dib, 0);
    // 40: BITMAPINFOHEADER; 52/56: with masks; 108: V4; 124: V5.
    if (info.header_size < 40 || info.header_size > 124 || info.header_size > dib.size())
        bad("header size " + std::to_string(info.header_size));
    info.width = static_cast<int32_t>(le32(dib, 4));
    int32_t height = static_cast<int32_t>(le32(dib, 8));
    uint16_t planes = le16(dib, 12);
    info.bit_count = le16(dib, 14);
    uint32_t compression = le32(dib, 16);
    uint32_t colours_used = le32(dib, 32);

    if (info.width <= 0 || info.width > kMaxSide) bad("width " + std::to_string(info.width));
    // The lower bound is tested before the sign is dropped, so negating the height cannot
    // overflow.
    if (height == 0 || height < -kMaxSide || height > kMaxSide) bad("height " + std::to_string(height));
    info.top_down = height < 0;
    info.height = height < 0 ? -height : height;
    if (planes != 1) bad("planes " + std::to_string(planes));
    if (info.bit_count != 4 && info.bit_count != 8 && info.bit_count != 24)
        bad("unsupported depth of " + std::to_string(info.bit_count) + " bits per pixel");
    if (compression != 0) bad("compressed (type " + std::to_string(compression) + ")");

    if (info.bit_count <= 8) {
        uint32_t full = 1u << info.bit_count;
        if (colours_used > full) bad("palette of " + std::to_string(colours_used) + " colours");
        // Zero stands for a full palette: 16 entries at 4 bpp, 256 at 8 bpp.
        info.palette_entries = colours_used == 0 ? full : colours_used;
    } else {
        // A 24 bpp DIB may carry an optional palette; the pixels follow it.
        if (colours_used > 256) bad("palette of " + std::to_string(colours_used) + " colours");
        info.palette_entries = colours_used;
    }
    info.pixel_offset = info.header_size + 4 * static_cast<std::size_t>(info.palette_entries);
    // Rows are rounded up to whole 32-bit words. Three pixels at 24 bpp are 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes.
    info.stride = ((static_cast<std::size_t>(info.width) * info.bit_count + 31) / 32) * 4;
    std::size_t need = info.pixel_offset + info.stride * static_cast<std::size_t>(info.height);
    // Only a shortage is refused; extra bytes after the last row are accepted.
    if (dib.size() < need)
        bad("truncated: " + std::to_string(dib.size()) + " bytes, " + std::to_string(need) + " needed");
    return info;
}

Image decode_dib(std::span<const uint8_t> dib) {
    DibInfo info = parse_dib(dib);
    std::vector<Rgb> palette(info.palette_entries);
    for (uint32_t i = 0; i < info.palette_entries; ++i) {
        std::size_t at = info.header_size + 4 * static_cast<std::size_t>(i);
        palette[i] = Rgb{dib[at + 2], dib[at + 1], dib[at]};  // stored B, G, R, reserved
    }
    Image image(info.width, info.height);
    for (int row = 0; row < info.height; ++row) {
        // A positive height means the bottom row is stored first: of 10 rows, stored row 0 becomes
        // y = 9.
        int y = info.top_down ? row : info.height - 1 - row;
        std::span<const uint8_t> line = dib.subspan(info.pixel_offset + info.stride * row, info.stride);
        for (int x = 0; x < info.width; ++x) {
            if (info.bit_count == 24) {
                image.at(x, y) = Rgb{line[3 * x + 2], line[3 * x + 1], line[3 * x]};
                continue;
            }
            // At 4 bpp the left pixel of a pair sits in the high half of the byte: x = 4 and x = 5
            // both read line[2].
            uint32_t index = info.bit_count == 8 ? line[x] : (x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0F);
            // A palette may be shorter than the depth allows, so pixel value 200 with 16 colours
            // has to be refused before it is used as an index.
            if (index >= palette.size())
                bad("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses colour " +
                    std::to_string(index) + " of a " + std::to_string(palette.size()) + "-colour palette");
            image.at(x, y) = palette[index];
        }
    }
    return image;
}

std::vector<uint8_t> dib_from_bmp(std::span<const uint8_t> file) {
    if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') bad("not a BMP file (no BM signature)");
    uint32_t pixels_at = le32(file, 10);
    std::span<const uint8_t> dib = file.subspan(14);
    if (dib.size() < 40) bad("BMP file shorter than its headers");
    uint32_t header_size = le32(dib, 0);
    // The upper bound keeps the copy below inside dib. Headers longer than 124 bytes are left for
    // parse_dib to refuse.
    if (header_size < 40 || header_size > dib.size()) bad("header size " + std::to_string(header_size));
    // Read the palette size from a copy whose pixels are left out of the size check.
    std::vector<uint8_t> head(dib.begin(), dib.begin() + header_size);
    uint32_t bit_count = le16(head, 14), colours_used = le32(head, 32);
    std::size_t entries = colours_used;
    if (bit_count <= 8 && colours_used == 0) entries = std::size_t{1} << bit_count;
    std::size_t palette = 4 * entries;
    std::size_t tables_end = 14 + header_size + palette;
    // Pixels may start after a gap, which is dropped, but not inside the tables. With a 40-byte
    // header and 256 colours the tables end at 14 + 40 + 1024 = 1078.
    if (pixels_at < tables_end || pixels_at > file.size() || tables_end > file.size())
        bad("pixel data offset " + std::to_string(pixels_at));
    std::vector<uint8_t> out(file.begin() + 14, file.begin() + static_cast<std::ptrdiff_t>(tables_end));
    out.insert(out.end(), file.begin() + pixels_at, file.end());
    // Depth, compression and pixel length are first checked here. The returned info is not needed,
    // only the throw.
    parse_dib(out);
    return out;
}

std::vector<uint8_t> read_bmp_file(const std::string& path) {
    // Bounded and regular files only: a .bmp named by a user's panel.cfg may be anything.
    std::vector<uint8_t> bytes = read_bounded_file(path, limits::kBitmapResourceBytes, "bitmap file");
    try {
        return dib_from_bmp(bytes);
    } catch (const HostError& e) {
        // dib_from_bmp sees only bytes, so the path is put in front here. Errors from
        // read_bounded_file arise outside the try and pass through unchanged.
        throw HostError(printable(path, limits::kErrorLineBytes / 4) + ": " + e.what());
    }
}

}  // namespace host::render
