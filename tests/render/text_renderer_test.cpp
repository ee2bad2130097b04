// A text's ink width is what draw needs of its box: a box that wide shows every lit column, one
// pixel narrower cuts the last.
#include <gtest/gtest.h>

#include "host/render/text_renderer.h"

namespace {

using host::render::Image;
using host::render::Rect;
using host::render::TextRenderer;

// The rightmost column draw lit in a box of `width`, or -1.
int last_lit_column(const TextRenderer& text, const std::string& s, int width, int height, int32_t weight) {
    Image canvas(400, height);
    text.draw(canvas, Rect{0, 0, width, height}, s, {.colour = {255, 255, 255}, .weight = weight});
    int last = -1;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.at(x, y).r > 0) last = std::max(last, x);
    return last;
}

TEST(TextRenderer, TheInkWidthIsTheBoxDrawNeedsToShowTheWholeText) {
    static const TextRenderer text;
    struct Case {
        std::string s;
        int height;
        int32_t weight;
    };
    const Case cases[] = {{"118.00", 26, 600}, {"KEY FLOOD 1", 16, 400}, {"W", 40, 400}, {"i", 12, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        int width = text.ink_width(c.s, c.height, c.weight);
        ASSERT_GT(width, 0);
        EXPECT_EQ(last_lit_column(text, c.s, 400, c.height, c.weight), width - 1) << "the ink ends where it says";
        EXPECT_EQ(last_lit_column(text, c.s, width, c.height, c.weight), width - 1);
        EXPECT_LT(last_lit_column(text, c.s, width - 1, c.height, c.weight), width - 1) << "a narrower box cuts it";
    }
    EXPECT_GT(text.ink_width("88888", 26, 600), text.ink_width("8", 26, 600));
    EXPECT_EQ(text.ink_width("", 26, 400), 0);
}

}  // namespace
