#include "host/serve/session_recorder.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "host/base/hex.h"
#include "host/engine/run_log.h"

namespace host::serve {
namespace {

// A double that reads back as itself.
std::string exact_number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Line prefixes of `gaugehost run`: a lone gauge's lines carry no name.
std::string views_prefix(const std::string& gauge) { return gauge.empty() ? "  " : "  " + gauge + " "; }
std::string events_prefix(const std::string& gauge) { return gauge.empty() ? "" : gauge + " "; }

template <class Print> std::string printed(Print print) {
    std::ostringstream out;
    print(out);
    return out.str();
}

}  // namespace

SessionRecorder::SessionRecorder(const engine::PanelEngine& engine, std::string replay, RecordingLimits limits,
                                 std::function<void(const std::string&)> stopped)
    : engine_(engine), limits_(limits), on_stop_(std::move(stopped)), last_block_(engine.size()) {
    header_ = "# A live session of gaugehost serve, as a gaugehost run script. Replay it:\n#   " + replay +
              " session.txt\n# or check it against the output it gave when recorded:\n#   " + replay +
              " session.txt --expect session.expected\n";
    script_ = header_;
}

std::string SessionRecorder::step_gauge(std::size_t gauge) const {
    return engine_.name(gauge).empty() ? "" : engine_.name(gauge) + " ";
}

void SessionRecorder::add_output(const std::string& text) {
    literal_ += text;
    expected_bytes_ += text.size();
    kept_bytes_ += text.size();
}

// Checked before each step, never between a step and the lines it prints: the files end on
// a whole step.
void SessionRecorder::check_limits() {
    if (stopped_) return;
    if (frames_ > marks_.size()) {  // the last frame's step is over: a download may end here
        marks_.push_back(cut_now());
        kept_bytes_ += sizeof(Cut);
    }
    if (frames_ >= limits_.frames)
        stop("the recording reached its limit of " + std::to_string(limits_.frames) + " ticks");
    else if (script_.size() >= limits_.script_bytes || expected_bytes_ >= limits_.expected_bytes)
        stop("the recording reached the size gaugehost run reads");
    else if (kept_bytes_ >= limits_.kept_bytes)
        stop("the recording reached its memory limit");
}

void SessionRecorder::stop(const std::string& why) {
    if (stopped_) return;
    stopped_ = true;
    stop_reason_ = why;
    if (on_stop_) on_stop_(why);
}

// The script line of each step; a pointer step's waits for what it reached, so a press on a
// gauge that stops in it leaves no line.
void SessionRecorder::stepped(const engine::Step& s) {
    using Kind = engine::Step::Kind;
    check_limits();
    if (!recording()) return;
    switch (s.kind) {
        case Kind::set: script_ += "set " + std::to_string(s.token) + " " + exact_number(s.value) + "\n"; break;
        case Kind::bcd: script_ += "bcd " + std::to_string(s.token) + " " + hex(s.word, {.prefix = false}) + "\n"; break;
        case Kind::click:
        case Kind::press:
        case Kind::hold:
            pending_ = gaugehost::verb_of(s) + " " + (s.gauge.empty() ? "" : s.gauge + " ") + std::to_string(s.x) +
                       " " + std::to_string(s.y) + "\n";
            break;
        default: break;  // frames, draws and releases write theirs as they print
    }
}

void SessionRecorder::views_block(std::size_t gauge, const std::string& text) {
    std::optional<uint32_t>& last = last_block_[gauge];
    if (!last || blocks_[*last] != text) {
        blocks_.push_back(text);
        kept_bytes_ += text.size();
        last = static_cast<uint32_t>(blocks_.size() - 1);
    }
    splices_.push_back({literal_.size(), expected_bytes_, *last});
    kept_bytes_ += sizeof(Splice);
    expected_bytes_ += text.size();
}

void SessionRecorder::frame_begins(int, double tick) {
    if (!recording()) return;
    ++frames_;
    script_ += "frame\n";
    add_output(printed([&](std::ostream& out) { gaugehost::print_frame_line(out, static_cast<int>(frames_), tick); }));
}

void SessionRecorder::draw_begins(std::size_t gauge, double tick) {
    if (!recording()) return;
    const std::string& name = engine_.name(gauge);
    script_ += "draw" + (name.empty() ? "" : " " + name) + "\n";
    add_output(printed([&](std::ostream& out) { gaugehost::print_draw_line(out, name, tick); }));
}

void SessionRecorder::views(std::size_t gauge, const std::vector<ElementView>& views) {
    if (!recording()) return;
    std::ostringstream block;
    gaugehost::print_views(block, *engine_.gauge(gauge).host, views, views_prefix(engine_.name(gauge)));
    views_block(gauge, block.str());
}

void SessionRecorder::events(std::size_t gauge, const std::vector<KeyEvent>& keys,
                             const std::vector<SoundRequest>& sounds) {
    if (!recording() || (keys.empty() && sounds.empty())) return;
    add_output(printed([&](std::ostream& out) {
        gaugehost::print_events(out, keys, sounds, events_prefix(engine_.name(gauge)));
    }));
}

void SessionRecorder::pointer(std::size_t, const gaugehost::PointerLine& line, const engine::Step* step) {
    if (!recording()) return;
    if (step != nullptr) script_ += pending_;  // a repeat belongs to the frame step before it
    pending_.clear();
    add_output(printed([&](std::ostream& out) { gaugehost::print_pointer(out, line); }));
}

void SessionRecorder::released(std::size_t gauge, bool, const engine::Step&) {
    if (!recording()) return;
    script_ += "release" + (engine_.name(gauge).empty() ? "" : " " + engine_.name(gauge)) + "\n";
    add_output(printed([&](std::ostream& out) { gaugehost::print_release(out, engine_.name(gauge)); }));
}

RecordingStatus SessionRecorder::status() const {
    return {frames_, stopped_, stop_reason_, script_.size(), expected_bytes_};
}

SessionRecorder::Cut SessionRecorder::cut(std::optional<uint64_t> frames) const {
    if (frames && *frames >= 1 && *frames <= marks_.size()) return marks_[*frames - 1];
    return cut_now();
}

std::string SessionRecorder::piece(File file, const Cut& cut, std::size_t offset, std::size_t max) const {
    std::string out;
    std::size_t size = cut.size(file);
    if (offset >= size) return out;
    max = std::min(max, size - offset);
    out.reserve(max);
    if (file == File::script) out.append(script_, offset, max);
    else append_expected(out, cut, offset, max);
    return out;
}

// The expected file is literal text and views blocks in turn: literal_ up to the first splice,
// its block, literal_ on to the next splice, ... and literal_ on to the cut. Segment 2i + 1 is
// splice i's block; segment 2i the literal text before it (2n: after the last).
void SessionRecorder::append_expected(std::string& out, const Cut& cut, std::size_t offset, std::size_t max) const {
    const std::size_t n = std::min(cut.splices, splices_.size());
    auto block = [&](std::size_t i) -> const std::string& { return blocks_[splices_[i].block]; };
    // The first splice whose block starts beyond `offset`; those before it are passed.
    std::size_t i = static_cast<std::size_t>(
        std::upper_bound(splices_.begin(), splices_.begin() + static_cast<std::ptrdiff_t>(n), offset,
                         [](std::size_t at, const Splice& s) { return at < s.out; }) -
        splices_.begin());
    // Start in block i - 1 if `offset` falls inside it, else in the literal text after it.
    std::size_t segment = 2 * i;
    if (i > 0 && offset < splices_[i - 1].out + block(i - 1).size()) segment = 2 * i - 1;
    for (std::size_t end = offset + max; offset < end && segment <= 2 * n; ++segment) {
        const std::string* text;
        std::size_t from, to, starts;  // the segment's text, and where it starts in the file
        if (segment % 2 == 1) {
            std::size_t s = segment / 2;
            text = &block(s), from = 0, to = text->size(), starts = splices_[s].out;
        } else {
            std::size_t s = segment / 2;
            text = &literal_;
            from = s == 0 ? 0 : splices_[s - 1].at;
            to = s == n ? std::min(cut.literal, literal_.size()) : splices_[s].at;
            starts = s == 0 ? 0 : splices_[s - 1].out + block(s - 1).size();
        }
        if (offset < starts || to < from) break;  // a cut this recorder never made
        std::size_t skip = offset - starts;
        if (skip >= to - from) continue;
        std::size_t take = std::min(end - offset, to - from - skip);
        out.append(*text, from + skip, take);
        offset += take;
    }
}

std::string SessionRecorder::script(std::optional<uint64_t> frames) const {
    Cut at = cut(frames);
    return piece(File::script, at, 0, at.script);
}

std::string SessionRecorder::expected(std::optional<uint64_t> frames) const {
    Cut at = cut(frames);
    return piece(File::expected, at, 0, at.expected);
}

}  // namespace host::serve
