/*
 * Compares a run's output with a saved one while it is being written. Characters arrive through
 * the stream buffer and collect into a line; each finished line is checked against the next saved
 * one, and the first mismatch is turned into a message and kept. Saved frame and draw lines also
 * set the place that the message names. After the run, `difference` must be called to check an
 * unfinished last line and saved lines that were never reached.
 */
#include "host/tools/expect.h"

#include <algorithm>
#include <sstream>

namespace gaugehost {
namespace {

// A log line as what it is about and what it says: an element line splits after its
// position, a frame line into its tick, a click or hold at its last ": ".
struct Entry {
    // An empty element means the line could not be split, and the message then quotes whole lines.
    std::string element, value;
};

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "frame 3 (tick 100)" -> "frame 3", "draw gauge01 (tick 100)" -> "draw gauge01": the line that
// begins a block of element lines; nullopt for another line.
std::optional<std::string> block_of(const std::string& line) {
    // line.back() is reached only when " (" was found, so the line is not empty there.
    auto open = line.find(" (");
    if (open == std::string::npos || line.back() != ')') return std::nullopt;
    std::string head = line.substr(0, open);
    if (head.compare(0, 6, "frame ") == 0 && all_digits(head.substr(6))) return head;
    // Accepts "draw" alone or with a single word after it; a second space makes it an ordinary
    // line.
    if (head == "draw" || (head.compare(0, 5, "draw ") == 0 && head.find(' ', 5) == std::string::npos)) return head;
    return std::nullopt;
}

// Parsed by hand, not with std::regex: a saved file may hold lines of any length.
Entry entry_of(const std::string& line) {
    if (std::optional<std::string> block = block_of(line)) {
        // For "frame 3 (tick 100)" the block is 7 characters long: the cut starts at 9, past " (",
        // and takes 18 - 7 - 3 = 8 characters, "tick 100".
        std::string inner = line.substr(block->size() + 2, line.size() - block->size() - 3);  // "tick 125"
        return inner.compare(0, 5, "tick ") == 0 ? Entry{"tick", inner.substr(5)} : Entry{"", line};
    }
    std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    // Each search runs only if the one before it succeeded; otherwise npos is carried along and
    // `close` ends up as npos.
    auto hash = text.find('#');
    auto digits_end = hash == std::string::npos ? hash : text.find(' ', hash);
    auto close = digits_end == std::string::npos ? digits_end : text.find(')', digits_end);
    // The '#' must start the text or follow its first space, with nothing but digits up to the
    // next space. A '#' further along in a message does not make an element line.
    bool element = close != std::string::npos && (hash == 0 || text.find(' ') == hash - 1) &&
                   all_digits(text.substr(hash + 1, digits_end - hash - 1));
    if (element) {
        // For "gauge01 #1 string (110,63) X" this is "gauge01 #1"; the element becomes "gauge01 #1
        // string (110,63)" and the value "X". The first ')' ends the position, so later ones stay
        // in the value.
        std::string where = text.substr(0, digits_end);
        std::string kind = text.substr(text.find_first_not_of(' ', digits_end));
        auto cut = kind.find(')');
        std::string value = kind.substr(cut + 1);
        return {where + " " + kind.substr(0, cut + 1),
                value.substr(std::min(value.find_first_not_of(' '), value.size()))};
    }
    // Searching from the end keeps an earlier ": " in the part before the value.
    auto colon = line.rfind(": ");
    if (colon != std::string::npos) return {line.substr(0, colon), line.substr(colon + 2)};
    return {"", line};
}

std::string shown(const std::string& value) { return "'" + value + "'"; }

}  // namespace

std::string describe_difference(const std::string& where, const std::optional<std::string>& expected,
                                const std::optional<std::string>& got) {
    // At most one of the two may be empty: `got` is read here without a check.
    if (!expected) return where + ": expected the end of the run, got " + shown(*got);
    if (!got) return where + ": expected " + shown(*expected) + ", got the end of the run";
    Entry e = entry_of(*expected), g = entry_of(*got);
    // When both lines are about the same element, it is named once and only the values are quoted.
    if (!e.element.empty() && e.element == g.element)
        return where + ": " + e.element + ": expected " + shown(e.value) + ", got " + shown(g.value);
    return where + ": expected " + shown(*expected) + ", got " + shown(*got);
}

ExpectedOutput::ExpectedOutput(const std::string& saved) {
    std::istringstream in(saved);
    for (std::string line; std::getline(in, line);) saved_.push_back(line);
}

ExpectedOutput::int_type ExpectedOutput::overflow(int_type c) {
    // An end-of-file argument carries no character, and not_eof turns it into a value that means
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    if (ch == '\n')
        line_ended();
    else if (!difference_)
        line_ += ch;
    // Success is reported even after a difference, so the run goes on to its end while its further
    // text is ignored.
    return c;
}

std::streamsize ExpectedOutput::xsputn(const char* s, std::streamsize n) {
    // No buffer area is set up, so whole strings take the same path as single characters.
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
}

void ExpectedOutput::note_frame(const std::string& saved) {
    std::optional<std::string> block = block_of(saved);
    if (!block) return;
    // A draw is added to the current frame, as in "frame 3, then draw gauge01". The next draw
    // replaces it, because `frame_` itself stays unchanged.
    if (block->compare(0, 5, "frame") == 0) frame_ = where_ = *block;
    else where_ = frame_ + ", then " + *block;  // a gauge drawn again between frames
}

void ExpectedOutput::line_ended() {
    if (difference_) return;
    const std::string* saved = done_ < saved_.size() ? &saved_[done_] : nullptr;
    // Noted before the comparison, so a frame line that differs is reported under its own frame.
    if (saved != nullptr) note_frame(*saved);
    if (saved == nullptr || *saved != line_) {
        difference_ = describe_difference(where_, saved ? std::optional(*saved) : std::nullopt, line_);
        return;
    }
    // Counts matches only; after a mismatch it stays on the saved line that differed.
    ++done_;
    line_.clear();
}

std::optional<std::string> ExpectedOutput::difference() {
    if (!line_.empty() && !difference_) line_ended();  // a last line without its newline
    // Saved lines are left over, so the run ended early. If the next one begins a frame, the
    // message names that frame and not the one before.
    if (!difference_ && done_ < saved_.size()) note_frame(saved_[done_]);
    if (!difference_ && done_ < saved_.size()) difference_ = describe_difference(where_, saved_[done_], std::nullopt);
    return difference_;
}

}  // namespace gaugehost
