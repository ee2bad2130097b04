#include "host/tools/changes_only.h"

#include "host/engine/run_log.h"

namespace gaugehost {
namespace {

// An element line vanishes only when a static image is shown again (the log lists it only
// while hidden); --changes says so, since a missing line cannot.
const char* const kShownAgain = " visible";

}  // namespace

ChangesOnly::int_type ChangesOnly::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    if (ch == '\n')
        line_ended();
    else
        line_ += ch;
    return c;
}

std::streamsize ChangesOnly::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
}

void ChangesOnly::block_ended() {
    if (!in_block_) return;
    in_block_ = false;
    if (in_frame_) first_frame_done_ = true;
    if (!first_frame_done_) return;
    for (auto& [element, last] : last_) {
        if (listed_.count(element) || last == element + kShownAgain) continue;
        std::optional<LogElement> e = log_element(element + " ");
        // A draw lists one gauge; a frame every gauge.
        if (!in_frame_ && e && e->gauge != block_gauge_) continue;
        last = element + kShownAgain;
        out_ << last << "\n";
    }
}

void ChangesOnly::line_ended() {
    std::string line;
    line.swap(line_);
    if (std::optional<LogElement> e = in_block_ ? log_element(line) : std::nullopt) {
        std::string element = line.substr(0, e->value_at);
        listed_.insert(element);
        std::string& last = last_[element];
        bool changed = last != line;
        last = line;
        if (changed || !first_frame_done_) out_ << line << "\n";
        return;
    }
    block_ended();
    if (std::optional<std::string> block = log_block(line)) {
        in_block_ = true;
        in_frame_ = block->compare(0, 6, "frame ") == 0;
        block_gauge_ = in_frame_ || *block == "draw" ? "" : block->substr(5);
        listed_.clear();
    }
    out_ << line << "\n";
}

void ChangesOnly::finish() {
    if (!line_.empty()) {
        std::string rest;
        rest.swap(line_);
        block_ended();
        out_ << rest;  // not an element line of a block: it had no newline to end it
    }
    block_ended();
    out_.flush();
}

}  // namespace gaugehost
