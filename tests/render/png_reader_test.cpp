// The PNG reader: what the writer wrote reads back, and a damaged file is refused in one line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/render/png_reader.h"
#include "host/render/png_writer.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

uint32_t crc32_of(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_be32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(ReadPng, ReadsBackWhatWasWrittenAndRefusesWithOneLine) {
    ScratchDir dir;
    Image picture = solid(5, 3, {200, 100, 50});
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
    put_be32(huge, 16, 5000);
    put_be32(huge, 20, 5000);
    put_be32(huge, 29, crc32_of(huge.data() + 12, 17));
    write_file(dir.path() / "huge.png", huge);
    write_file(dir.path() / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() - 20));
    write_file(dir.path() / "cut.png", cut);
    const std::pair<const char*, const char*> bad[] = {
        {"huge.png", "a picture of 5000x5000 pixels, more than 16777216 in all"},
        {"text.png", "not a PNG picture"},
        {"cut.png", "cut.png: "},
        {"missing.png", "missing.png"},
    };
    for (auto [name, message] : bad) {
        try {
            host::render::read_png(dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const host::HostError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(message), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace tool_tests
