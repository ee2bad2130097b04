// The PNG reader: what the writer wrote reads back, and a damaged file is refused in one line.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/limits.h"
#include "host/render/png_reader.h"
#include "host/render/png_writer.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

// The CRC that ends a PNG chunk, worked bit by bit with the reflected polynomial 0xEDB88320. It
// starts from all ones and is inverted at the end, as the format asks.
uint32_t crc32_of(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero when it is clear, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes v over four bytes, highest first, as PNG stores numbers: 5000 becomes 00 00 13 88. The
// vector is not grown, so it must already reach at + 4.
void put_be32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(ReadPng, ReadsBackWhatWasWrittenAndRefusesWithOneLine) {
    ScratchDir dir;
    Image picture = solid(5, 3, {200, 100, 50});
    // One odd pixel in the last corner, so that rows or columns read in the wrong order show up.
    picture.at(4, 2) = {1, 2, 3};
    host::render::write_png(dir / "p.png", picture);
    Image back = host::render::read_png(dir / "p.png");
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_TRUE(back.pixels == picture.pixels);

    std::ifstream in(dir / "p.png", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // IHDR right after the 8-byte signature: length, type, width, height, ..., CRC over type and data.
    std::vector<uint8_t> huge = bytes;
    // The width is at 16, after the signature's 8 bytes, the length's 4 and the type's 4. The
    // height follows at 20, and the CRC is at 29, past the 13 data bytes.
    put_be32(huge, 16, 5000);
    put_be32(huge, 20, 5000);
    // Type and data are 4 + 13 = 17 bytes from offset 12. With the old CRC the header itself would
    // be damaged, and the refusal might not be about the size.
    put_be32(huge, 29, crc32_of(huge.data() + 12, 17));
    write_file(dir.path() / "huge.png", huge);
    write_file(dir.path() / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // The closing IEND chunk takes 12 bytes, so a cut of 20 also takes 8 from what stands before
    // it.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() - 20));
    write_file(dir.path() / "cut.png", cut);
    // The second text is a part to find in the message. For the last two it is little more than
    // the file name, which leaves the rest of the wording open.
    const std::pair<const char*, const char*> bad[] = {
        {"huge.png", "a picture of 5000x5000 pixels, more than 16777216 in all"},
        {"text.png", "not a PNG picture"},
        {"cut.png", "cut.png: "},
        {"missing.png", "missing.png"},
    };
    for (auto [name, message] : bad) {
        try {
            host::render::read_png(dir / name);
            // Reached only when nothing was thrown; an exception of another type is not caught
            // here and fails the test.
            ADD_FAILURE() << name << " was read";
        } catch (const host::HostError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(message), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// A PNG with an alpha channel (as an image editor saves one) reads as its colours over black:
// opaque pixels exactly, transparent ones black, like the panel's own transparent black.
struct AlphaPixel {
    std::array<uint8_t, 4> rgba;
    Rgb read;
};

TEST(ReadPng, AnAlphaChannelIsColourOverBlack) {
    // Alpha is either 0 or 255, where blending over black has an exact answer with no rounding.
    const AlphaPixel pixels[] = {
        {{200, 100, 50, 255}, {200, 100, 50}}, {{1, 2, 3, 255}, {1, 2, 3}},   {{255, 255, 255, 255}, {255, 255, 255}},
        {{200, 100, 50, 0}, {0, 0, 0}},        {{255, 255, 255, 0}, {0, 0, 0}}, {{0, 0, 0, 255}, {0, 0, 0}},
    };
    constexpr int kWidth = sizeof pixels / sizeof pixels[0];
    // The format gives the byte order in memory, while the file stores red, green, blue, alpha in
    // each case, so the three runs must read back the same.
    for (png_uint_32 format : {png_uint_32{PNG_FORMAT_RGBA}, png_uint_32{PNG_FORMAT_ARGB}, png_uint_32{PNG_FORMAT_BGRA}}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> row;
        for (const AlphaPixel& p : pixels) {
            auto [r, g, b, a] = p.rgba;
            if (format == PNG_FORMAT_RGBA) row.insert(row.end(), {r, g, b, a});
            if (format == PNG_FORMAT_ARGB) row.insert(row.end(), {a, r, g, b});
            if (format == PNG_FORMAT_BGRA) row.insert(row.end(), {b, g, r, a});
        }
        std::vector<uint8_t> rows = row;
        rows.insert(rows.end(), row.begin(), row.end());  // two rows
        ScratchDir dir;
        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = kWidth;
        png.height = 2;
        png.format = format;
        // A row stride of 0 tells libpng that the rows follow each other without a gap, as they do
        // in the vector.
        ASSERT_NE(png_image_write_to_file(&png, (dir / "alpha.png").c_str(), 0, rows.data(), 0, nullptr), 0)
            << png.message;
        Image back = host::render::read_png(dir / "alpha.png");
        ASSERT_EQ(back.width, kWidth);
        ASSERT_EQ(back.height, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_TRUE(back.at(x, y) == pixels[x].read) << x << "," << y;
    }
}

// The bound on pixels, at it and one past it, before anything is decoded.
TEST(ReadPng, PixelsAtTheBoundAreReadAndOnePastIsRefused) {
    ScratchDir dir;
    host::render::write_png(dir / "p.png", solid(5, 3, {200, 100, 50}));
    std::ifstream in(dir / "p.png", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string past = "more than " + std::to_string(host::limits::kSavedPicturePixels) + " in all";
    struct Size {
        uint32_t width, height;
        bool refused;
    };
    for (Size size : {Size{4096, 4096, false}, Size{4097, 4096, true}, Size{4096, 4097, true}}) {
        std::vector<uint8_t> patched = bytes;
        // Only the header changes; the data is still that of a 5x3 picture. 4096 * 4096 is
        // 16777216, the bound itself, and one more column or row adds 4096 pixels.
        put_be32(patched, 16, size.width);
        put_be32(patched, 20, size.height);
        put_be32(patched, 29, crc32_of(patched.data() + 12, 17));
        write_file(dir.path() / "sized.png", patched);
        // Stays empty when nothing is thrown, which the check below turns into a failure.
        std::string what;
        try {
            host::render::read_png(dir / "sized.png");
        } catch (const host::HostError& e) {
            what = e.what();
        }
        // At the bound the reader goes on to decode, and finds the data too short for the size.
        EXPECT_NE(what, "");
        EXPECT_EQ(what.find(past) != std::string::npos, size.refused) << size.width << "x" << size.height << ": " << what;
    }
}

}  // namespace
}  // namespace tool_tests
