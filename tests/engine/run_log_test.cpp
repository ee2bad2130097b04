// What `run` prints of a module's own text (a string element, a sound name): every byte that is
// not printable ASCII, and the quote and backslash, escaped, so that one line stays one line and
// a saved log reads back as it was written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "host/engine/run_log.h"

namespace {

// The escape of one byte, written from the log's own rule rather than from its code.
std::string escaped(unsigned char c) {
    if (c == '"' || c == '\\') return std::string("\\") + static_cast<char>(c);
    if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02x", c);
    return esc;
}

bool printable_ascii(const std::string& line) {
    for (unsigned char c : line)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

TEST(RunLog, EveryByteOfAQuotedTextIsItselfOrItsEscape) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        const std::string text = std::string("a") + static_cast<char>(c) + "z";
        const std::string quoted = gaugehost::log_quoted(text);
        EXPECT_EQ(quoted, "\"a" + escaped(c) + "z\"") << "byte 0x" << std::hex << b;
        EXPECT_TRUE(printable_ascii(quoted)) << "byte 0x" << std::hex << b;
    }
}

// The sound line, with control bytes (DEL among them) and bytes of UTF-8 in the name.
TEST(RunLog, ASoundLineIsOneLineOfPrintableText) {
    const std::string names[] = {std::string("click\x7f.wav"), std::string("\x1b[2Jclick.wav"),
                                 std::string("a\nb\rc\td"), std::string("son\xc3\xa9.wav"),
                                 std::string("nul\0end", 7), std::string("\xff")};
    for (const std::string& name : names) {
        std::ostringstream out;
        gaugehost::print_events(out, {}, {host::SoundRequest{.sound = name, .flags = 0x20001}}, "gauge00 ");
        std::string line = out.str();
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        line.pop_back();
        EXPECT_TRUE(printable_ascii(line)) << line;
        EXPECT_EQ(line, "gauge00 sound " + gaugehost::log_quoted(name) + " flags 0x20001");
    }
}

// Views that print alike are equal to the bit: a kept line is used again only for them. -0
// prints "-0" and 0 "0"; a NaN is alike to its own bits.
TEST(RunLog, ViewsPrintAlikeOnlyWhenEqualToTheBit) {
    using host::ElementView;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ElementView base{.result = 118.5, .y_result = 2, .text = "118.50", .image_flags = 0};
    struct Case {
        const char* what;
        ElementView a, b;
        bool alike;
    };
    const Case cases[] = {
        {"the same", base, base, true},
        {"0 against -0", {.result = 0.0, .text = "0"}, {.result = -0.0, .text = "0"}, false},
        {"a result one ulp away", base, {.result = std::nextafter(118.5, 200.0), .y_result = 2, .text = "118.50"}, false},
        {"another y", base, {.result = 118.5, .y_result = 3, .text = "118.50"}, false},
        {"another text", base, {.result = 118.5, .y_result = 2, .text = "118.51"}, false},
        {"the hidden bit", base, {.result = 118.5, .y_result = 2, .text = "118.50", .image_flags = frame::kHiddenBit}, false},
        {"a NaN against a number", base, {.result = nan, .y_result = 2, .text = "118.50"}, false},
        {"a NaN against itself", {.result = nan, .text = "x"}, {.result = nan, .text = "x"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gaugehost::prints_alike(c.a, c.b), c.alike) << c.what;
        EXPECT_EQ(gaugehost::prints_alike(c.b, c.a), c.alike) << c.what;
    }
    EXPECT_NE(gaugehost::log_number(-0.0), gaugehost::log_number(0.0)) << "why 0 and -0 are not alike";
}

}  // namespace
