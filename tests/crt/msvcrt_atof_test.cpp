// atof as msvcrt reads text: decimal numbers only.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "host/crt/msvcrt_atof.h"

namespace {

// Runs host::crt::atof over a table of texts and compares each result with the expected double,
// bit for bit.
struct AtofRow {
    const char* text;
    double expected;
};

TEST(MsvcrtAtof, ReadsDecimalTextOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    const AtofRow rows[] = {
        {"123.456", 123.456},
        {"  -1.5e3xyz", -1500.0},
        {"\t\n+108.95", 108.95},
        {"100.100", 100.1},
        {"11515.1515", 11515.1515},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2E-2", 0.02},
        {".5", 0.5},
        {"5.", 5.0},
        {".", 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {"0x1p3", 0.0},  // no hexadecimal floats: the 0 before the x
        {"nan", 0.0},
        {"inf", 0.0},
        {"-infinity", 0.0},  // no number read: a plain 0
        {"1e400", inf},
        {"-1e400", -inf},
        {"123456789e99999999999", inf},
        {"1e-400", 0.0},
        {"0.000001e-320", 0.0},
        {"-0", -0.0},
        {"4.9e-324", std::bit_cast<double>(uint64_t{1})},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"00000000000000000000000000001.5", 1.5},
        // the exponent letter 'd' (Wine msvcrt/tests/string.c test__strtod; atof reads as strtod)
        {"12.1d2", 1210.0},
        {"0.1d238", 0.1e238},
        {"0.1D-4736", 0.0},
        {"  d10", 0.0},
        {"-1d309", -inf},
        {"1d9999999999999999999", inf},
    };
    for (const AtofRow& row : rows) {
        double got = host::crt::atof(row.text);
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(row.expected))
            << '"' << row.text << "\": got " << got << " expected " << row.expected;
    }
}

}  // namespace
