// PNG output read back with libpng.
#include <gtest/gtest.h>

#include "host/module/module_runtime.h"
#include "host/render/png_writer.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

TEST(Png, RoundTripKeepsSizeAndEveryPixel) {
    ScratchDir dir;
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{418, 366}}) {
        // Each channel has its own factors, so swapped channels or axes show. The casts wrap past
        // 255: at x = 37 red is 259 - 256 = 3.
        Image picture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.at(x, y) = Rgb{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13),
                                       static_cast<uint8_t>((x + y) * 3)};
        std::string path = dir / ("p" + std::to_string(w) + ".png");
        host::render::write_png(path, picture);
        Image back = read_png(path);
        ASSERT_EQ(back.width, w);
        ASSERT_EQ(back.height, h);
        EXPECT_EQ(back.pixels, picture.pixels) << w << "x" << h;
    }
}

TEST(Png, UnwritablePathOrEmptyPictureIsAHostError) {
    // The 2x2 picture is valid, so only the missing folder can cause this error; below, the folder
    // exists and only the empty picture can.
    EXPECT_THROW(host::render::write_png("/nonexistent-dir/x.png", Image(2, 2)), host::HostError);
    ScratchDir dir;
    EXPECT_THROW(host::render::write_png(dir / "empty.png", Image()), host::HostError);
}

}  // namespace
}  // namespace tool_tests
