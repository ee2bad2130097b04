/*
 * Finds the closest known word by filling an edit-distance table row by row. The search passes its
 * own allowance down as the limit, so a hopeless pair is dropped early and comes back as limit +
 * 1, which the search then rejects.
 */
#include "host/base/nearest_word.h"

#include <algorithm>

#include "host/base/ascii_case.h"

namespace host {

std::size_t word_distance(std::string_view a, std::string_view b, std::size_t limit) {
    std::size_t longer = std::max(a.size(), b.size()), shorter = std::min(a.size(), b.size());
    if (longer - shorter > limit) return limit + 1;
    // Three rows of the edit table: two back for a swap.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            bool same = ascii_lower(a[i - 1]) == ascii_lower(b[j - 1]);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
            // A swap costs one edit on top of the row two back: for "rnu" against "run", i = j = 3
            // gives before[1] + 1 = 0 + 1 = 1.
            if (i > 1 && j > 1 && ascii_lower(a[i - 1]) == ascii_lower(b[j - 2]) &&
                ascii_lower(a[i - 2]) == ascii_lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
            best = std::min(best, row[j]);
        }
        // Rows grow by at most one, so the row before this holds nothing below `limit`, and even a
        // swap from it would end past the limit.
        if (best > limit) return limit + 1;
        std::swap(before, last);
        std::swap(last, row);
    }
    return std::min(last[b.size()], limit + 1);
}

std::optional<std::string> nearest_word(std::string_view word, const std::vector<std::string>& known) {
    const std::size_t allowed = word.size() <= 4 ? 1 : 2;
    std::optional<std::string> best;
    // One more than allowed, so a word past the limit fails the test below; the strict comparison
    // keeps the first of equals.
    std::size_t best_distance = allowed + 1;
    for (const std::string& k : known) {
        std::size_t d = word_distance(word, k, allowed);
        if (d == 0 || d >= best_distance) continue;
        best = k;
        best_distance = d;
    }
    return best;
}

}  // namespace host
