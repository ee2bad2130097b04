/*
 * Reads a CSV of host variable values into one flat vector of optional doubles, row after row.
 * Lines walks the text, cells_of splits each line, and the header's cells become tokens before any
 * value is read. Every row is held to the header's width, which is what lets rows() divide the
 * vector's size by the column count. A bad line throws, so a caller gets a whole track or none.
 */
#include "host/engine/variable_track.h"

#include <algorithm>

#include "host/base/input_error.h"
#include "host/base/printable.h"
#include "host/engine/sim_names.h"
#include "host/engine/steps.h"
#include "host/limits.h"

namespace host::engine {
namespace {

// One line's cells, split at commas, each without its blanks and one pair of quotes around it.
std::vector<std::string> cells_of(std::string_view line) {
    // Commas split before quotes are stripped, so quotes do not protect a comma: "a,b" gives two
    // cells, each keeping its one quote.
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        std::string cell(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        std::size_t first = cell.find_first_not_of(" \t");
        std::size_t last = cell.find_last_not_of(" \t");
        // A cell of blanks alone has no first character to cut from and becomes empty, which a
        // value row reads as no value.
        cell = first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
        cells.push_back(cell);
        // The last cell is stored before the return, so an empty line gives one empty cell, and
        // 1,2, gives three cells.
        if (comma == std::string_view::npos) return cells;
        start = comma + 1;
    }
}

// The lines of `text`, CRLF or LF, with the number of the first.
struct Lines {
    std::string_view text;
    std::size_t at = 0;
    int number = 0;
    // The view handed out points into text, which must outlive it. After a call, number is that of
    // the line just returned; it is 0 before the first.
    bool next(std::string_view& line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        return true;
    }
};

}  // namespace

bool is_variable_track(std::string_view header) {
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    if (header.empty()) return false;
    for (const std::string& cell : cells_of(header)) {
        // A refused name is the answer no here, not an error. Repeated columns and the column
        // limit are not looked at, so parse_variable_track can still refuse a header accepted
        // here.
        try {
            parse_variable(cell, "column");
        } catch (const InputError&) {
            return false;
        }
    }
    return true;
}

VariableTrack parse_variable_track(std::string_view text, const std::string& name) {
    const std::string file = printable(name, limits::kErrorLineBytes / 4);
    VariableTrack track;
    Lines lines{text};
    std::string_view line;
    auto fail = [&](const std::string& what) -> InputError {
        return InputError(file + ":" + std::to_string(std::max(lines.number, 1)) + ": " + what);
    };
    if (!lines.next(line) || line.empty())
        throw fail("the first line names the variables, a column each (e.g. com1_standby,773)");
    std::vector<std::string> header = cells_of(line);
    if (header.size() > limits::kTrackColumns)
        throw fail(std::to_string(header.size()) + " columns: at most " + std::to_string(limits::kTrackColumns));
    for (std::size_t c = 0; c < header.size(); ++c) {
        try {
            track.tokens.push_back(parse_variable(header[c], "column " + std::to_string(c + 1)));
        } catch (const InputError& e) {
            throw fail(e.what());
        }
        // Tokens are compared, not words, so com1_standby in one column and 617 in another are
        // caught as the same variable.
        for (std::size_t k = 0; k < c; ++k)
            if (track.tokens[k] == track.tokens[c])
                throw fail("columns " + std::to_string(k + 1) + " and " + std::to_string(c + 1) + " are one variable");
    }
    while (lines.next(line)) {
        // The file's last line end leaves nothing after it.
        if (line.empty() && lines.at >= text.size()) break;
        // A blank line further up still counts as a row of one empty cell: it leaves the variable
        // alone in a one-column track and is a width error in a wider one.
        std::vector<std::string> cells = cells_of(line);
        if (cells.size() != header.size())
            throw fail(std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                       ", but the header names " + std::to_string(header.size()) +
                       (header.size() == 1 ? " variable" : " variables"));
        // Checked before the row is added, so the vector never grows past the limit.
        if (track.values.size() + cells.size() > limits::kTrackValues)
            throw fail("more than " + std::to_string(limits::kTrackValues) + " values in the track");
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].empty()) {
                track.values.push_back(std::nullopt);
                continue;
            }
            try {
                // The header's own word goes along as the argument's name, so a bad cell is
                // reported under its column.
                track.values.push_back(gaugehost::parse_number(cells[c], header[c]));
            } catch (const InputError& e) {
                throw fail(e.what());
            }
        }
    }
    if (track.rows() == 0) throw fail("no row after the header: a row is one tick's values");
    return track;
}

}  // namespace host::engine
