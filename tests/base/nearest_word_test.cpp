// "did you mean": how far two words are, and which known word a slip was meant to be.
#include <gtest/gtest.h>

#include "host/base/nearest_word.h"

namespace {

// One pair of words and the result expected in both directions.
struct Distance {
    const char* a;
    const char* b;
    std::size_t edits;
};

class WordDistance : public ::testing::TestWithParam<Distance> {};

TEST_P(WordDistance, CountsEachKindOfEditOnce) {
    // The limit is 5, and a result of limit + 1 means only "further than the limit". The 6
    // expected for size_mm and zorder therefore says more than five edits, not exactly six.
    EXPECT_EQ(host::word_distance(GetParam().a, GetParam().b, 5), GetParam().edits);
    EXPECT_EQ(host::word_distance(GetParam().b, GetParam().a, 5), GetParam().edits);
}

// The pair ab and ba gives 1 because a swap of neighbours is one edit; two replacements would give
// 2. Letter case costs nothing.
INSTANTIATE_TEST_SUITE_P(Edits, WordDistance,
                         ::testing::Values(Distance{"gauge", "gauge", 0}, Distance{"Gauge", "gAUGE", 0},
                                           Distance{"guage", "gauge", 1},    // neighbours swapped
                                           Distance{"gage", "gauge", 1},     // one left out
                                           Distance{"gaugee", "gauge", 1},   // one added
                                           Distance{"gouge", "gauge", 1},    // one replaced
                                           Distance{"", "abc", 3}, Distance{"ab", "ba", 1},
                                           Distance{"size_mm", "zorder", 6}));

TEST(WordDistance, StopsPastItsLimit) {
    // The words differ in all eight positions, yet the answer is 3, the limit of 2 plus one. On
    // the last line the distance equals the limit and is reported as it is.
    EXPECT_EQ(host::word_distance("abcdefgh", "zyxwvuts", 2), 3u);
    EXPECT_EQ(host::word_distance("a", "abcdefgh", 2), 3u);
    EXPECT_EQ(host::word_distance("abc", "abd", 1), 1u);
}

TEST(NearestWord, SuggestsOnlyASlipAndNeverTheWordItself) {
    const std::vector<std::string> known = {"file", "file_1024", "size_mm", "visible"};
    EXPECT_EQ(host::nearest_word("flie", known), "file");
    EXPECT_EQ(host::nearest_word("visibel", known), "visible");
    EXPECT_EQ(host::nearest_word("size_m", known), "size_mm");
    EXPECT_EQ(host::nearest_word("FILE", known), std::nullopt);   // the word itself, in another case
    EXPECT_EQ(host::nearest_word("fxyz", known), std::nullopt);   // two edits: too many for four letters
    EXPECT_EQ(host::nearest_word("vsbl", known), std::nullopt);   // three edits
    EXPECT_EQ(host::nearest_word("file_10244", known), "file_1024");
    EXPECT_EQ(host::nearest_word("", known), std::nullopt);
}

TEST(NearestWord, TheNearerOfTwoWinsAndTheFirstOfEquals) {
    // All three candidates are one edit away, so list order decides. On the next line abcdx comes
    // second but wins with one edit against three.
    EXPECT_EQ(host::nearest_word("gauge0", {"gauge10", "gauge00", "gauge0x"}), "gauge10");
    EXPECT_EQ(host::nearest_word("abcde", {"abxyz", "abcdx"}), "abcdx");
}

}  // namespace
