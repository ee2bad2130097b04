/*
 * Matches a run's lines against a saved output in order and words the first mismatch. The
 * constructor splits the saved text into lines; line() then takes the run's lines one at a time,
 * advances done_ on a match and fills difference_ on a mismatch, after which later lines are
 * ignored. difference() has to come last, since only then do saved lines left over count as
 * missing from the run.
 */
#include "host/tools/expect.h"

#include <sstream>

namespace gaugehost {
namespace {

// A saved line as what it is about and what it says: an element line splits after its
// position, a frame or draw line into its tick, a click or hold at its last ": ".
struct Entry {
    std::string subject, value;
};

Entry saved_entry(const std::string& line) {
    if (std::optional<std::string> block = log_block(line)) {
        // Skips the two characters after the block's length and drops the line's last one, keeping
        // what lies between.
        std::string inner = line.substr(block->size() + 2, line.size() - block->size() - 3);  // "tick 125"
        return inner.compare(0, 5, "tick ") == 0 ? Entry{"tick", inner.substr(5)} : Entry{"", line};
    }
    if (std::optional<LogElement> element = log_element(line)) return {element->name, element->value};
    // The last separator is taken, so a subject that itself holds ": " stays whole.
    auto colon = line.rfind(": ");
    if (colon != std::string::npos) return {line.substr(0, colon), line.substr(colon + 2)};
    return {"", line};
}

std::string shown(const std::string& value) { return "'" + value + "'"; }

}  // namespace

std::string describe_difference(const std::string& where, const std::optional<std::string>& expected,
                                const LogLine* got) {
    if (!expected) return where + ": expected the end of the run, got " + shown(got->text);
    if (got == nullptr) return where + ": expected " + shown(*expected) + ", got the end of the run";
    Entry e = saved_entry(*expected);
    // An empty subject marks a line that could not be split, so such lines are shown whole.
    if (!e.subject.empty() && e.subject == got->subject)
        return where + ": " + e.subject + ": expected " + shown(e.value) + ", got " + shown(got->value);
    return where + ": expected " + shown(*expected) + ", got " + shown(got->text);
}

ExpectedOutput::ExpectedOutput(const std::string& saved) {
    std::istringstream in(saved);
    for (std::string line; std::getline(in, line);) saved_.push_back(line);
}

void ExpectedOutput::note_frame(const std::string& saved) {
    std::optional<std::string> block = log_block(saved);
    if (!block) return;
    if (block->compare(0, 5, "frame") == 0) frame_ = where_ = *block;
    else where_ = frame_ + ", then " + *block;  // a gauge drawn again between frames
}

void ExpectedOutput::line(const LogLine& got) {
    if (difference_) return;
    const std::string* saved = done_ < saved_.size() ? &saved_[done_] : nullptr;
    // The place is updated before the comparison, so a block line that differs is reported under
    // its own frame, not the one before.
    if (saved != nullptr) note_frame(*saved);
    if (saved == nullptr || *saved != got.text) {
        difference_ = describe_difference(where_, saved ? std::optional(*saved) : std::nullopt, &got);
        return;
    }
    ++done_;
}

std::optional<std::string> ExpectedOutput::difference() {
    if (!difference_ && done_ < saved_.size()) note_frame(saved_[done_]);
    if (!difference_ && done_ < saved_.size()) difference_ = describe_difference(where_, saved_[done_], nullptr);
    return difference_;
}

}  // namespace gaugehost
