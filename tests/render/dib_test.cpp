// DIB decoding: the three depths, both row orders, .bmp files, and malformed input.
#include <gtest/gtest.h>

#include <functional>

#include "host/render/dib.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using host::HostError;
using host::render::decode_dib;
using host::render::dib_from_bmp;
using host::render::parse_dib;

// A 40-byte header followed by `rest`.
std::vector<uint8_t> with_header(int32_t width, int32_t height, uint16_t bits, uint32_t colours,
                                 std::vector<uint8_t> rest) {
    // Fields not set below stay zero, among them the compression field at offset 16, which means
    // uncompressed.
    std::vector<uint8_t> b(40, 0);
    // Writes the low byte first by shifting, so the layout does not depend on the machine's byte
    // order.
    auto put = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<uint32_t>(width));
    // A negative height becomes its two's complement bit pattern, which is how the format marks a
    // top-down picture.
    put(8, static_cast<uint32_t>(height));
    b[12] = 1;
    b[14] = static_cast<uint8_t>(bits);
    put(32, colours);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// Bytes written out by hand, so that the nibble order, the B-G-R order, the row padding and
// the row order are checked against the format, not against our own encoder.
TEST(Dib, FourBitsHighNibbleIsTheLeftPixelAndRowsRunBottomUp) {
    // 3×2, palette: 0 red, 1 green, 2 blue (stored B, G, R, 0).
    std::vector<uint8_t> dib = with_header(3, 2, 4, 3,
                                           {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,
                                            // bottom row: blue red green; top row: green green red
                                            0x20, 0x10, 0, 0, 0x11, 0x00, 0, 0});
    // Three 4-bit pixels need 2 bytes, padded to 4. The first stored row, 0x20 0x10, has nibbles
    // 2, 0, 1 and an unused 0: blue, red, green. Being first in a bottom-up picture, it must come
    // out at y = 1.
    Image image = decode_dib(dib);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    EXPECT_EQ(image.at(0, 0), green);
    EXPECT_EQ(image.at(1, 0), green);
    EXPECT_EQ(image.at(2, 0), red);
    EXPECT_EQ(image.at(0, 1), blue);
    EXPECT_EQ(image.at(1, 1), red);
    EXPECT_EQ(image.at(2, 1), green);
}

TEST(Dib, EightBitsTopDownWithAShortPalette) {
    // 2×2 top-down (negative height), 2 palette entries.
    std::vector<uint8_t> dib = with_header(2, -2, 8, 2, {10, 20, 30, 0, 40, 50, 60, 0,  //
                                                         1, 0, 0, 0, 0, 1, 0, 0});
    // With a colour count of 2 the pixels start 8 bytes after the header, not after a full
    // 256-entry palette. The first row holds indices 1 and 0 plus two padding bytes, and the
    // negative height puts it at y = 0.
    Image image = decode_dib(dib);
    EXPECT_EQ(image.at(0, 0), (Rgb{60, 50, 40}));
    EXPECT_EQ(image.at(1, 0), (Rgb{30, 20, 10}));
    EXPECT_EQ(image.at(0, 1), (Rgb{30, 20, 10}));
    EXPECT_EQ(image.at(1, 1), (Rgb{60, 50, 40}));
}

TEST(Dib, TwentyFourBitsStoresBlueFirstAndPadsRowsToFourBytes) {
    // 1×2 bottom-up: each row 3 bytes of pixel + 1 of padding.
    std::vector<uint8_t> dib = with_header(1, 2, 24, 0, {1, 2, 3, 0xFF, 4, 5, 6, 0xFF});
    // The 0xFF padding would turn up in a pixel if rows were read without rounding 3 bytes up to
    // 4.
    Image image = decode_dib(dib);
    EXPECT_EQ(image.at(0, 1), (Rgb{3, 2, 1}));
    EXPECT_EQ(image.at(0, 0), (Rgb{6, 5, 4}));
}

struct Depth {
    int bits;
    bool top_down;
};

class DibRoundTrip : public ::testing::TestWithParam<Depth> {};

TEST_P(DibRoundTrip, DecodesEveryPixelOfAnOddSizedPicture) {
    // 5×3: odd width exercises the half-byte at a 4 bpp row end and row padding.
    Image picture(5, 3);
    Rgb colours[] = {{0, 0, 0}, {255, 255, 255}, {9, 248, 253}, {0, 3, 232}, {8, 8, 8}, {1, 0, 0}};
    // The rows use colours 0 and 3, then 2 and 5, then 4 and 1. No two rows share a colour, so a
    // swapped or flipped row cannot go unnoticed, and six colours fit a 4-bit palette.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) picture.at(x, y) = colours[(x * 3 + y * 2) % 6];
    std::vector<uint8_t> dib = make_dib(picture, GetParam().bits, GetParam().top_down);
    EXPECT_EQ(parse_dib(dib).bit_count, GetParam().bits);
    EXPECT_EQ(parse_dib(dib).top_down, GetParam().top_down);
    Image image = decode_dib(dib);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    EXPECT_EQ(image.pixels, picture.pixels);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibRoundTrip,
                         ::testing::Values(Depth{4, false}, Depth{4, true}, Depth{8, false}, Depth{8, true},
                                           Depth{24, false}, Depth{24, true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, hence "4TopDown" and the like.
                             return std::to_string(info.param.bits) + (info.param.top_down ? "TopDown" : "BottomUp");
                         });

TEST(Dib, BmpFileWithAGapBeforeItsPixelsDecodesLikeTheResource) {
    Image picture(3, 2);
    picture.at(0, 0) = {200, 0, 0};
    picture.at(2, 1) = {0, 0, 200};
    std::vector<uint8_t> dib = make_dib(picture, 8);
    // The 6 puts a gap before the pixels, so the reader must follow the pixel offset in the file
    // header and drop the gap to arrive at the same DIB.
    std::vector<uint8_t> file = make_bmp_file(dib, 6);
    EXPECT_EQ(dib_from_bmp(file), dib);
    EXPECT_EQ(decode_dib(dib_from_bmp(file)).pixels, picture.pixels);
}

struct Malformed {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;  // part of the error text
};

// Little-endian like the header fields, and without a bounds check: `at + 3` must lie inside the
// buffer.
void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class DibMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(DibMalformed, IsAHostErrorNeverACrash) {
    // A valid 4×4 8 bpp DIB with 3 palette colours, then damaged.
    Image picture(4, 4, Rgb{1, 2, 3});
    picture.at(1, 1) = {4, 5, 6};
    picture.at(2, 2) = {7, 8, 9};
    std::vector<uint8_t> dib = make_dib(picture, 8);
    // Proves the picture is good beforehand, so the error below can only come from the damage.
    ASSERT_NO_THROW(decode_dib(dib));
    GetParam().damage(dib);
    try {
        decode_dib(dib);
        FAIL() << "decoded a damaged bitmap";
    } catch (const HostError& e) {
        // Matching the message shows that the intended check refused the bitmap, not some other
        // one that happened to fail.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// The intact DIB is 40 bytes of header, 3 × 4 of palette and 4 × 4 of pixels, 68 in all, with no
// row padding. So cutting one byte loses a real pixel, and a height of 5 asks for 20 pixel bytes
// where 16 exist. The first pixel is at 40 + 12 = 52; index 3 there is one past the entries 0 to
// 2. The height 0x80000000 has no positive counterpart in 32 bits, so it must be refused before it
// is negated.
INSTANTIATE_TEST_SUITE_P(
    Cases, DibMalformed,
    ::testing::Values(
        Malformed{"Empty", [](auto& b) { b.clear(); }, "shorter than"},
        Malformed{"HeaderCut", [](auto& b) { b.resize(39); }, "shorter than"},
        Malformed{"HeaderSizeTooSmall", [](auto& b) { put32(b, 0, 12); }, "header size"},
        Malformed{"HeaderSizePastTheData", [](auto& b) { put32(b, 0, 100000); }, "header size"},
        Malformed{"ZeroWidth", [](auto& b) { put32(b, 4, 0); }, "width"},
        Malformed{"NegativeWidth", [](auto& b) { put32(b, 4, static_cast<uint32_t>(-4)); }, "width"},
        Malformed{"HugeWidth", [](auto& b) { put32(b, 4, 0x7FFFFFFF); }, "width"},
        Malformed{"ZeroHeight", [](auto& b) { put32(b, 8, 0); }, "height"},
        Malformed{"MostNegativeHeight", [](auto& b) { put32(b, 8, 0x80000000u); }, "height"},
        Malformed{"TwoPlanes", [](auto& b) { b[12] = 2; }, "planes"},
        Malformed{"SixteenBits", [](auto& b) { b[14] = 16; }, "unsupported depth"},
        Malformed{"RunLengthCompressed", [](auto& b) { put32(b, 16, 1); }, "compressed"},
        Malformed{"PaletteLargerThanTheDepth", [](auto& b) { put32(b, 32, 257); }, "palette"},
        Malformed{"PixelsCut", [](auto& b) { b.resize(b.size() - 1); }, "truncated"},
        Malformed{"TallerThanItsPixels", [](auto& b) { put32(b, 8, 5); }, "truncated"},
        Malformed{"IndexPastThePalette", [](auto& b) { b[40 + 3 * 4] = 3; }, "palette"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dib, RandomlyDamagedHeadersDecodeOrFailCleanly) {
    // Under the sanitizers any read past the buffer fails the run.
    std::vector<uint8_t> good = make_dib(solid(7, 5, {3, 4, 5}), 4);
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    uint32_t seed = 12345;
    // A linear congruential generator; the unsigned arithmetic wraps modulo 2^32 by definition.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> dib = good;
        // Offsets 0 to 47 cover the 40-byte header and the 8 bytes behind it, where damage changes
        // how the rest is read.
        for (int k = 0; k < 3; ++k) dib[next() % 48] = static_cast<uint8_t>(next() >> 24);
        // Also drops 0 to 7 bytes from the end, so a header can promise more than is left.
        dib.resize(dib.size() - next() % 8);
        try {
            Image image = decode_dib(dib);
            // Damage may still leave a decodable bitmap; then the pixel count has to agree with
            // the reported size.
            EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
        } catch (const HostError&) {
            ++failures;
        }
    }
    // Guards the test itself: a decoder that accepted nearly everything would pass the loop above.
    EXPECT_GT(failures, 1000) << "damage was mostly caught";
}

TEST(Dib, MalformedBmpFilesAreHostErrors) {
    std::vector<uint8_t> good = make_bmp_file(make_dib(solid(2, 2, {5, 5, 5}), 24));
    ASSERT_NO_THROW(dib_from_bmp(good));
    std::vector<uint8_t> no_signature = good;
    no_signature[0] = 'X';
    std::vector<uint8_t> offset_past_end = good;
    // Byte 10 of a .bmp file holds the offset of the pixels. 1000 lies beyond this small file; the
    // 20 used below lands inside the DIB header, which spans bytes 14 to 53.
    put32(offset_past_end, 10, 1000);
    std::vector<uint8_t> offset_into_header = good;
    put32(offset_into_header, 10, 20);
    std::vector<uint8_t> cut = good;
    // A 2-pixel row at 24 bits is 6 bytes plus 2 of padding, so even a file lacking only its last
    // padding is refused.
    cut.resize(cut.size() - 2);
    // The ten 'B's are shorter than the 14-byte file header and lack the 'M' of the signature.
    for (const auto& bytes : {no_signature, offset_past_end, offset_into_header, cut, std::vector<uint8_t>(10, 'B')})
        EXPECT_THROW(dib_from_bmp(bytes), HostError);
}

TEST(Dib, MissingBmpFileIsAHostErrorNamingThePath) {
    try {
        host::render::read_bmp_file("/nonexistent/3000.bmp");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/3000.bmp"), std::string::npos);
    }
}

}  // namespace
}  // namespace tool_tests
