// The variable track reader: a header of variables, a row a tick, empty cells, and its bounds
// at the bound and one past it; and telling a variable track from another CSV by its header.
#include <gtest/gtest.h>

#include <string>

#include "host/base/input_error.h"
#include "host/engine/variable_track.h"
#include "host/limits.h"

namespace tool_tests {
namespace {

using host::engine::is_variable_track;
using host::engine::parse_variable_track;

TEST(VariableTrack, RowsAreTicksAndAnEmptyCellIsNoValue) {
    // Header cells are trimmed, may be quoted, and may hold a name, a decimal or a hexadecimal
    // number: 0x26 is 38. The comma that ends the last row leaves a third, empty cell.
    auto t = parse_variable_track(" heading , \"773\",0x26\n1.5,,7\n2,0,\n", "t.csv");
    EXPECT_EQ(t.tokens, (std::vector<uint32_t>{81, 773, 38}));
    ASSERT_EQ(t.rows(), 2u);
    // Values lie flat, row after row, so a cell is at row * columns + column: the 7 of row 0 is at
    // 0 * 3 + 2.
    EXPECT_EQ(t.values, (std::vector<std::optional<double>>{1.5, std::nullopt, 7, 2, 0, std::nullopt}));
}

TEST(VariableTrack, TheHeaderTellsAVariableTrackFromAFlightTrack) {
    struct Case {
        const char* header;
        bool variables;
    };
    // One unknown name or one empty cell is enough to refuse the whole header, even beside a known
    // variable. Case and a trailing carriage return do not matter.
    const Case cases[] = {
        {"heading,773", true},       {"com1_standby\r", true}, {"1", true},
        {"time,lat,lon,alt", false}, {"heading,time", false},  {"", false},
        {"heading,,773", false},     {"Heading", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_variable_track(c.header), c.variables) << c.header;
}

// Numbers from 1000 up need no known names and are all different.
std::string header_of(std::size_t columns) {
    std::string h;
    for (std::size_t c = 0; c < columns; ++c) h += (c ? "," : "") + std::to_string(1000 + c);
    return h;
}

TEST(VariableTrack, ColumnsAndValuesAtTheirBoundAndOnePast) {
    const std::size_t columns = host::limits::kTrackColumns;
    std::string row = header_of(columns);  // numbers as values too
    EXPECT_EQ(parse_variable_track(header_of(columns) + "\n" + row + "\n", "t.csv").tokens.size(), columns);
    try {
        parse_variable_track(header_of(columns + 1) + "\n", "t.csv");
        ADD_FAILURE() << "took one column past the bound";
    } catch (const host::InputError& e) {
        EXPECT_EQ(std::string(e.what()), "t.csv:1: 65 columns: at most 64");
    }
    // The bound counts values, not rows, so two columns reach it in half as many rows.
    const std::size_t rows = host::limits::kTrackValues / 2;
    std::string text = "heading,773\n";
    for (std::size_t r = 0; r < rows; ++r) text += "1,2\n";
    EXPECT_EQ(parse_variable_track(text, "t.csv").rows(), rows);
    try {
        parse_variable_track(text + "3,4\n", "t.csv");
        ADD_FAILURE() << "took one row past the bound";
    } catch (const host::InputError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "t.csv:" + std::to_string(rows + 2) + ": more than 4000000 values in the track");
    }
}

}  // namespace
}  // namespace tool_tests
