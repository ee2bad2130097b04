// The one case folding: ASCII letters only, byte for byte what the C library's tolower does
// in the C locale the host runs in, so that replacing the copies changed nothing.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "host/base/ascii_case.h"

namespace {

TEST(AsciiCase, EveryByteFoldsAsTolowerInTheCLocale) {
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        EXPECT_EQ(host::ascii_lower(byte), static_cast<char>(std::tolower(c))) << c;
    }
}

TEST(AsciiCase, NamesMatchInAnyCaseOfTheirLetters) {
    struct Row {
        std::string a, b;
        bool same;
    };
    const Row rows[] = {
        {"Gauge01", "GAUGE01", true},
        {"KERNEL32.dll", "kernel32.DLL", true},
        {"", "", true},
        {"gauge01", "gauge1", false},  // length differs
        {"gauge01", "gauge02", false},
        {"Brevanolis", "Brevanoli", false},   // a prefix
        {"Brevanolis", "revanolis", false},   // a suffix
        {"Brevanolis", "Brevanolisx", false}, // a character added
        {"Brevanolis", "Brevanolis ", false},
        {"a[", "A{", false},  // 0x5B and 0x7B differ by the case bit but are no letters
        {"@", "`", false},
        {"\xC4", "\xE4", false},  // Latin-1 Ä and ä: not ASCII, so not folded
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(host::same_name(row.a, row.b), row.same) << row.a << " / " << row.b;
        EXPECT_EQ(host::same_name(row.b, row.a), row.same) << row.b << " / " << row.a;
        EXPECT_EQ(host::ascii_lower(row.a) == host::ascii_lower(row.b), row.same) << row.a << " / " << row.b;
    }
    EXPECT_EQ(host::ascii_lower("Panel.CFG [Window00] \xC4"), "panel.cfg [window00] \xC4");
}

}  // namespace
