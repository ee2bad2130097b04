// Text on its way into an error line: every byte that is not printable ASCII as \xNN, a quoted
// piece cut after limits::kQuotedBytes and a whole line after limits::kErrorLineBytes.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/base/printable.h"

namespace {

using host::limits::kErrorLineBytes;
using host::limits::kQuotedBytes;

std::string escaped(unsigned char c) {
    if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02x", c);
    return esc;
}

TEST(Printable, EveryByteIsItselfOrItsEscape) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        const std::string text = std::string("<") + static_cast<char>(c) + ">";
        EXPECT_EQ(host::printable(text), "<" + escaped(c) + ">") << "byte 0x" << std::hex << b;
        EXPECT_EQ(host::error_line(text), "<" + escaped(c) + ">") << "byte 0x" << std::hex << b;
    }
}

struct Cut {
    const char* name;
    std::size_t size;  // of a text of 'a's
    bool cut;
};

class QuotedCut : public ::testing::TestWithParam<Cut> {};

TEST_P(QuotedCut, AfterTheBoundOnly) {
    const std::string text(GetParam().size, 'a');
    const std::string kept = text.substr(0, kQuotedBytes);
    EXPECT_EQ(host::printable(text),
              GetParam().cut ? kept + "...(" + std::to_string(text.size()) + " bytes)" : text);
}

INSTANTIATE_TEST_SUITE_P(Table, QuotedCut, ::testing::Values(
    Cut{"AtTheBound", kQuotedBytes, false}, Cut{"OnePast", kQuotedBytes + 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

class ErrorLineCut : public ::testing::TestWithParam<Cut> {};

TEST_P(ErrorLineCut, AfterTheBoundOnly) {
    const std::string text(GetParam().size, 'a');
    EXPECT_EQ(host::error_line(text), GetParam().cut ? text.substr(0, kErrorLineBytes) + "..." : text);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorLineCut, ::testing::Values(
    Cut{"AtTheBound", kErrorLineBytes, false}, Cut{"OnePast", kErrorLineBytes + 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An escape counts what it prints: a line of control bytes is cut by its printed length.
TEST(ErrorLine, EscapesCountTowardsTheBound) {
    const std::string line = host::error_line(std::string(kErrorLineBytes, '\x01'));
    EXPECT_EQ(line.size(), kErrorLineBytes + 3);
    EXPECT_EQ(line.substr(line.size() - 7), "\\x01...");
}

}  // namespace
