/*
 * Turns picture bytes into RGBA rows that a test can compare, and replays partial updates on them.
 * A PNG becomes pixels in decode_png, and lay_over copies a rectangle of such pixels, raw or PNG,
 * into a picture the caller keeps. Bad input is recorded as a gtest failure instead of being
 * thrown, so the caller runs on after it.
 */
#include "tests/serve/page_pictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

namespace serve_tests {

Rgba decode_png(const std::vector<uint8_t>& bytes) {
    Rgba out;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "not a PNG: " << png.message;
        return out;
    }
    png.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(png.width), out.height = static_cast<int>(png.height);
    out.data.resize(PNG_IMAGE_SIZE(png));
    EXPECT_TRUE(png_image_finish_read(&png, nullptr, out.data.data(), 0, nullptr)) << png.message;
    return out;
}

std::vector<uint8_t> from_base64(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == '=') break;
        std::size_t v = kDigits.find(c);
        if (v == std::string::npos) {
            ADD_FAILURE() << "not base64: " << c;
            return {};
        }
        bits = bits << 6 | static_cast<uint32_t>(v);
        // A byte leaves once eight bits are held: 'T' (19) and 'W' (22) make 19 * 64 + 22 = 1238,
        // which shifted right by 4 is 77, 'M', and 4 bits wait for the next digit.
        if ((held += 6) >= 8) out.push_back(static_cast<uint8_t>(bits >> (held -= 8)));
    }
    return out;
}

void lay_over(Rgba& picture, int x, int y, int width, int height, bool raw, const std::vector<uint8_t>& bytes) {
    Rgba part = raw ? Rgba{width, height, bytes} : decode_png(bytes);
    // These checks return before the copy, so a refused rectangle leaves the picture as it was.
    ASSERT_EQ(std::make_pair(part.width, part.height), std::make_pair(width, height)) << "the rectangle's size";
    ASSERT_EQ(part.data.size(), static_cast<std::size_t>(width) * height * 4);
    ASSERT_TRUE(x >= 0 && y >= 0 && x + width <= picture.width && y + height <= picture.height) << "inside the picture";
    for (int row = 0; row < height; ++row)
        std::copy_n(&part.data[static_cast<std::size_t>(row) * width * 4], static_cast<std::size_t>(width) * 4,
                    &picture.data[(static_cast<std::size_t>(y + row) * picture.width + x) * 4]);
}

}  // namespace serve_tests
