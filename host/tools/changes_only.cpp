#include "host/tools/changes_only.h"

namespace gaugehost {
namespace {

// An element line vanishes only when a static image is shown again (the log lists it only
// while hidden); --changes says so, since a missing line cannot.
const char* const kShownAgain = "visible";

}  // namespace

void ChangesOnly::block_ended() {
    if (!in_block_) return;
    in_block_ = false;
    if (in_frame_) first_frame_done_ = true;
    if (!first_frame_done_) return;
    for (auto& [head, last] : last_) {
        std::string shown = head + " " + kShownAgain;
        if (listed_.count(head) || last.text == shown) continue;
        // A draw lists one gauge; a frame every gauge.
        if (!in_frame_ && last.gauge != block_gauge_) continue;
        last.text = shown;
        next_.line(element_log_line(last.gauge, ViewLine{.head = head, .name = last.name, .value = kShownAgain}));
    }
}

void ChangesOnly::line(const LogLine& line) {
    if (line.kind == LogLine::Kind::element && in_block_) {
        listed_.insert(line.head);
        Last& last = last_[line.head];
        bool changed = last.text != line.text;
        last = {line.text, line.gauge, line.subject};
        if (changed || !first_frame_done_) next_.line(line);
        return;
    }
    block_ended();
    if (line.kind == LogLine::Kind::frame || line.kind == LogLine::Kind::draw) {
        in_block_ = true;
        in_frame_ = line.kind == LogLine::Kind::frame;
        block_gauge_ = line.gauge;
        listed_.clear();
    }
    next_.line(line);
}

void ChangesOnly::end() {
    block_ended();
    next_.end();
}

}  // namespace gaugehost
