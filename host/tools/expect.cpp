#include "host/tools/expect.h"

#include "host/engine/run_log.h"

#include <algorithm>
#include <sstream>

namespace gaugehost {
namespace {

// A log line as what it is about and what it says: an element line splits after its
// position, a frame line into its tick, a click or hold at its last ": ".
struct Entry {
    std::string element, value;
};

Entry entry_of(const std::string& line) {
    if (std::optional<std::string> block = log_block(line)) {
        std::string inner = line.substr(block->size() + 2, line.size() - block->size() - 3);  // "tick 125"
        return inner.compare(0, 5, "tick ") == 0 ? Entry{"tick", inner.substr(5)} : Entry{"", line};
    }
    if (std::optional<LogElement> element = log_element(line)) return {element->name, element->value};
    auto colon = line.rfind(": ");
    if (colon != std::string::npos) return {line.substr(0, colon), line.substr(colon + 2)};
    return {"", line};
}

std::string shown(const std::string& value) { return "'" + value + "'"; }

}  // namespace

std::string describe_difference(const std::string& where, const std::optional<std::string>& expected,
                                const std::optional<std::string>& got) {
    if (!expected) return where + ": expected the end of the run, got " + shown(*got);
    if (!got) return where + ": expected " + shown(*expected) + ", got the end of the run";
    Entry e = entry_of(*expected), g = entry_of(*got);
    if (!e.element.empty() && e.element == g.element)
        return where + ": " + e.element + ": expected " + shown(e.value) + ", got " + shown(g.value);
    return where + ": expected " + shown(*expected) + ", got " + shown(*got);
}

ExpectedOutput::ExpectedOutput(const std::string& saved) {
    std::istringstream in(saved);
    for (std::string line; std::getline(in, line);) saved_.push_back(line);
}

ExpectedOutput::int_type ExpectedOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    if (ch == '\n')
        line_ended();
    else if (!difference_)
        line_ += ch;
    return c;
}

std::streamsize ExpectedOutput::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
}

void ExpectedOutput::note_frame(const std::string& saved) {
    std::optional<std::string> block = log_block(saved);
    if (!block) return;
    if (block->compare(0, 5, "frame") == 0) frame_ = where_ = *block;
    else where_ = frame_ + ", then " + *block;  // a gauge drawn again between frames
}

void ExpectedOutput::line_ended() {
    if (difference_) return;
    const std::string* saved = done_ < saved_.size() ? &saved_[done_] : nullptr;
    if (saved != nullptr) note_frame(*saved);
    if (saved == nullptr || *saved != line_) {
        difference_ = describe_difference(where_, saved ? std::optional(*saved) : std::nullopt, line_);
        return;
    }
    ++done_;
    line_.clear();
}

std::optional<std::string> ExpectedOutput::difference() {
    if (!line_.empty() && !difference_) line_ended();  // a last line without its newline
    if (!difference_ && done_ < saved_.size()) note_frame(saved_[done_]);
    if (!difference_ && done_ < saved_.size()) difference_ = describe_difference(where_, saved_[done_], std::nullopt);
    return difference_;
}

}  // namespace gaugehost
