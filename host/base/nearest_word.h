// "did you mean": the known word a misspelt one was most likely meant to be.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Edits (insert, delete, replace, swap of two neighbours) between two words, ASCII case
// ignored; stops counting past `limit` (returns limit + 1).
std::size_t word_distance(std::string_view a, std::string_view b, std::size_t limit);

// The one of `known` closest to `word`, if it is near enough to be a slip of the keyboard:
// one edit for words up to four letters, two for longer ones. The first of equals wins;
// `word` itself (in any case) is never suggested.
std::optional<std::string> nearest_word(std::string_view word, const std::vector<std::string>& known);

}  // namespace host
