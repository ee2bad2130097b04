#include "host/serve/session_recorder.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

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

// The script line of a frame step as recorded.
constexpr std::string_view kFrameStep = "frame\n";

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
    : engine_(engine), limits_(limits), on_stop_(std::move(stopped)), last_block_(engine.size()),
      last_printed_(engine.size()) {
    header_ = "# A live session of gaugehost serve, as a gaugehost run script. Replay it:\n#   " + replay +
              " session.txt\n# or check it against the output it gave when recorded:\n#   " + replay +
              " session.txt --expect session.expected\n";
    script_ = header_;
}

std::string SessionRecorder::step_gauge(std::size_t gauge) const {
    return engine_.name(gauge).empty() ? "" : engine_.name(gauge) + " ";
}

void SessionRecorder::add_output(const std::string& text) {
    if (printing_) write_out_frame();  // the frame printed more than its views
    literal_ += text;
    expected_bytes_ += text.size();
    kept_bytes_ += text.size();
}

// Checked before each step, never between a step and the lines it prints: the files end on
// a whole step.
void SessionRecorder::check_limits() {
    if (stopped_) return;
    if (printing_) write_out_frame();  // a frame the engine did not end
    if (frames_ > marked_frames_) {  // the last frame's step is over: a download may end here
        const std::size_t marks = marks_.size();
        const auto run = static_cast<uint32_t>(runs_.size() - 1);
        if (!last_frame_in_run_) {
            marks_.push_back({marked_frames_ + 1, cut_now(), std::nullopt});
        } else if (marks_.empty() || marks_.back().run != run) {
            // Frames of this step before the run began (a step of several frames) end where
            // the run begins; the run's own frames each where it stood after them.
            const Run& r = runs_.back();
            const Splice& at = splices_[r.splice];
            if (marked_frames_ + 1 < r.first_frame)
                marks_.push_back({marked_frames_ + 1, {r.script_at, at.at, r.splice, at.out}, std::nullopt});
            marks_.push_back({r.first_frame, {}, run});
        }
        kept_bytes_ += (marks_.size() - marks) * sizeof(Mark);
        marked_frames_ = frames_;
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
    if (printing_) write_out_frame();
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

// A gauge's views block: the one it printed last if the same, else kept anew.
uint32_t SessionRecorder::block_of(std::size_t gauge, const std::string& text) {
    std::optional<uint32_t>& last = last_block_[gauge];
    if (!last || blocks_[*last] != text) {
        blocks_.push_back(text);
        kept_bytes_ += text.size();
        last = static_cast<uint32_t>(blocks_.size() - 1);
    }
    return *last;
}

void SessionRecorder::splice_block(uint32_t block) {
    splices_.push_back({literal_.size(), expected_bytes_, block, false});
    kept_bytes_ += sizeof(Splice);
    expected_bytes_ += blocks_[block].size();
}

std::string SessionRecorder::frame_line(uint64_t frame, double tick) const {
    return printed([&](std::ostream& out) { gaugehost::print_frame_line(out, static_cast<int>(frame), tick); });
}

void SessionRecorder::frame_begins(int, double tick) {
    if (!recording()) return;
    if (printing_) write_out_frame();
    ++frames_;
    printing_ = PrintingFrame{frames_, tick, script_.size(), {}};
    script_ += kFrameStep;
}

// The frame printed something besides its views: it is written out as it came, its line and
// then its blocks.
void SessionRecorder::write_out_frame() {
    PrintingFrame f = std::move(*printing_);
    printing_.reset();
    last_frame_in_run_ = false;
    add_output(frame_line(f.frame, f.tick));
    for (uint32_t block : f.blocks) splice_block(block);
}

// The next frame of the last run: its tick as far on as the run's step (the second frame sets
// it), the same blocks, and nothing printed since the run's last frame (a value published in
// between only adds its script line).
bool SessionRecorder::joins_last_run(const PrintingFrame& f) const {
    if (runs_.empty() || !splices_.back().run || literal_.size() != splices_.back().at) return false;
    const Run& run = runs_.back();
    const double step = run.frames() == 1 ? f.tick - run.first_tick : run.tick_step;
    return f.frame == run.first_frame + run.frames() && f.tick == run.tick(run.frames(), step) &&
           f.blocks == run.blocks && script_.size() - run.script_end <= UINT8_MAX;
}

void SessionRecorder::frame_ends() {
    if (!printing_) return;
    const std::size_t line = frame_line(printing_->frame, printing_->tick).size();
    if (line > UINT8_MAX) return write_out_frame();
    if (!joins_last_run(*printing_)) {
        std::size_t block_bytes = 0;
        for (uint32_t b : printing_->blocks) block_bytes += blocks_[b].size();
        runs_.push_back(Run{.first_frame = printing_->frame,
                            .first_tick = printing_->tick,
                            .tick_step = 0,
                            .blocks = printing_->blocks,
                            .block_bytes = block_bytes,
                            .line_bytes = {},
                            .script_bytes = {},
                            .bytes = 0,
                            .script_at = printing_->script_at,
                            .script_end = printing_->script_at,
                            .splice = splices_.size()});
        splices_.push_back({literal_.size(), expected_bytes_, static_cast<uint32_t>(runs_.size() - 1), true});
        kept_bytes_ += sizeof(Run) + sizeof(Splice) + printing_->blocks.size() * sizeof(uint32_t);
    }
    Run& run = runs_.back();
    if (run.frames() == 1) run.tick_step = printing_->tick - run.first_tick;
    run.line_bytes.push_back(static_cast<uint8_t>(line));
    run.script_bytes.push_back(static_cast<uint8_t>(script_.size() - run.script_end));
    run.script_end = script_.size();
    run.bytes += line + run.block_bytes;
    expected_bytes_ += line + run.block_bytes;
    kept_bytes_ += 2;
    printing_.reset();
    last_frame_in_run_ = true;
}

void SessionRecorder::draw_begins(std::size_t gauge, double tick) {
    if (!recording()) return;
    const std::string& name = engine_.name(gauge);
    script_ += "draw" + (name.empty() ? "" : " " + name) + "\n";
    add_output(printed([&](std::ostream& out) { gaugehost::print_draw_line(out, name, tick); }));
}

void SessionRecorder::views(std::size_t gauge, const std::vector<ElementView>& views) {
    if (!recording()) return;
    const GaugeHost& host = *engine_.gauge(gauge).host;
    Printed& last = last_printed_[gauge];
    uint32_t id;
    if (last_block_[gauge] && last.host == &host &&
        std::equal(views.begin(), views.end(), last.views.begin(), last.views.end(), gaugehost::prints_alike)) {
        id = *last_block_[gauge];
    } else {
        std::ostringstream block;
        gaugehost::print_views(block, host, views, views_prefix(engine_.name(gauge)));
        id = block_of(gauge, block.str());
        last = {&host, views};
    }
    if (printing_) printing_->blocks.push_back(id);
    else splice_block(id);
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
    if (!frames || *frames < 1 || *frames > marked_frames_) return cut_now();
    // The last mark at or before the frame; marks_ starts at frame 1.
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), *frames,
                                 [](uint64_t frame, const Mark& m) { return frame < m.first; }) -
                1;
    return mark->run ? cut_in_run(runs_[*mark->run], *frames) : mark->cut;
}

// After a run's frame: its script lines and its text written, nothing else since.
SessionRecorder::Cut SessionRecorder::cut_in_run(const Run& run, uint64_t frame) const {
    const uint64_t n = frame - run.first_frame + 1;
    std::size_t bytes = n * run.block_bytes, script = run.script_at;
    for (uint64_t k = 0; k < n; ++k) bytes += run.line_bytes[k], script += run.script_bytes[k];
    const Splice& s = splices_[run.splice];
    return {script, s.at, run.splice + 1, s.out + bytes};
}

std::size_t SessionRecorder::splice_bytes(const Splice& s) const {
    return s.run ? runs_[s.index].bytes : blocks_[s.index].size();
}

// Bytes [skip, skip + take) of a run's text, made again frame by frame.
void SessionRecorder::append_run(std::string& out, const Run& run, std::size_t skip, std::size_t take) const {
    std::size_t at = 0;  // where frame k starts in the run
    for (uint64_t k = 0; k < run.frames() && take > 0; ++k) {
        const std::size_t size = run.line_bytes[k] + run.block_bytes;
        if (skip < at + size) {
            std::string text = frame_line(run.first_frame + k, run.tick(k, run.tick_step));
            for (uint32_t b : run.blocks) text += blocks_[b];
            const std::size_t from = skip - at, n = std::min(take, size - from);
            out.append(text, from, n);
            skip += n, take -= n;
        }
        at += size;
    }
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
    auto bytes = [&](std::size_t i) { return splice_bytes(splices_[i]); };
    // The first splice whose block starts beyond `offset`; those before it are passed.
    std::size_t i = static_cast<std::size_t>(
        std::upper_bound(splices_.begin(), splices_.begin() + static_cast<std::ptrdiff_t>(n), offset,
                         [](std::size_t at, const Splice& s) { return at < s.out; }) -
        splices_.begin());
    // Start in block i - 1 if `offset` falls inside it, else in the literal text after it.
    std::size_t segment = 2 * i;
    if (i > 0 && offset < splices_[i - 1].out + bytes(i - 1)) segment = 2 * i - 1;
    for (std::size_t end = offset + max; offset < end && segment <= 2 * n; ++segment) {
        const std::string* text = nullptr;  // null: a run's text, made as it is read
        std::size_t from, to, starts;  // the segment's text, and where it starts in the file
        if (segment % 2 == 1) {
            std::size_t s = segment / 2;
            if (!splices_[s].run) text = &blocks_[splices_[s].index];
            from = 0, to = bytes(s), starts = splices_[s].out;
        } else {
            std::size_t s = segment / 2;
            text = &literal_;
            from = s == 0 ? 0 : splices_[s - 1].at;
            to = s == n ? std::min(cut.literal, literal_.size()) : splices_[s].at;
            starts = s == 0 ? 0 : splices_[s - 1].out + bytes(s - 1);
        }
        if (offset < starts || to < from) break;  // a cut this recorder never made
        std::size_t skip = offset - starts;
        if (skip >= to - from) continue;
        std::size_t take = std::min(end - offset, to - from - skip);
        if (text != nullptr) out.append(*text, from + skip, take);
        else append_run(out, runs_[splices_[segment / 2].index], skip, take);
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
