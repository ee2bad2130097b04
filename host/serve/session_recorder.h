// What happened in a live session since it started, kept as a `gaugehost run` script and the
// output that replaying it prints, so that a session tried by hand becomes a regression test:
//   gaugehost run FILES... session.txt --expect session.expected
// The recorder watches the session's engine: it writes each step the engine applied as its
// script line, and the output lines that step gives in run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/panel_engine.h"
#include "host/limits.h"

namespace host::serve {

// Where a recording stops: each file within what `run` reads (a step's worth of room kept),
// and the memory behind them bounded.
struct RecordingLimits {
    uint64_t frames = 30ull * 60 * 18;  // half an hour of ticks
    std::size_t script_bytes = limits::kScriptFileBytes - (64u << 10);
    std::size_t expected_bytes = limits::kExpectFileBytes - (1u << 20);
    std::size_t kept_bytes = 16u << 20;  // what the recorder holds to produce both files
};

struct RecordingStatus {
    uint64_t frames = 0;       // ticks recorded, the session's first frame included
    bool stopped = false;
    std::string stop_reason;   // why it stopped: a limit reached, a gauge stopped
    std::size_t script_bytes = 0, expected_bytes = 0;
};

class SessionRecorder : public engine::StepObserver {
public:
    // `replay`: the run command line before the script, e.g. "gaugehost run dist/TESMORA.gau".
    // `stopped` hears once why the recording stopped. The engine names the gauges as the
    // script does and outlives the recorder.
    SessionRecorder(const engine::PanelEngine& engine, std::string replay, RecordingLimits limits = {},
                    std::function<void(const std::string&)> stopped = {});

    void stepped(const engine::Step& step) override;
    void frame_begins(int frame, double tick) override;
    void draw_begins(std::size_t gauge, double tick) override;
    void views(std::size_t gauge, const std::vector<ElementView>& views) override;
    void frame_ends() override;
    void events(std::size_t gauge, const std::vector<KeyEvent>& keys, const std::vector<SoundRequest>& sounds) override;
    void pointer(std::size_t gauge, const gaugehost::PointerLine& line, const engine::Step* step) override;
    void released(std::size_t gauge, bool was_held, const engine::Step& step) override;

    // The recording ends here (a gauge stopped): once, with its reason.
    void stop(const std::string& why);

    RecordingStatus status() const;

    enum class File { script, expected };
    // Where both files end after a frame's step. The recorder only appends, so a cut names the
    // same bytes for as long as the recorder lives, however the session goes on.
    struct Cut {
        std::size_t script, literal, splices, expected;
        std::size_t size(File f) const { return f == File::script ? script : expected; }
    };
    // The files as they stood when frame `frames` (and what its step printed) was done, so that
    // two downloads made at different times still agree; nullopt, or a frame not reached yet:
    // as they stand now.
    Cut cut(std::optional<uint64_t> frames = std::nullopt) const;
    // Up to `max` bytes of a file as it stood at `cut`, from `offset` on: a download leaves
    // in pieces without the whole file ever built.
    std::string piece(File file, const Cut& cut, std::size_t offset, std::size_t max) const;
    // A whole file at a cut, from the same pieces.
    std::string script(std::optional<uint64_t> frames = std::nullopt) const;
    std::string expected(std::optional<uint64_t> frames = std::nullopt) const;

private:
    Cut cut_now() const { return {script_.size(), literal_.size(), splices_.size(), expected_bytes_}; }
    void append_expected(std::string& out, const Cut& cut, std::size_t offset, std::size_t max) const;
    bool recording() const { return !stopped_; }
    void add_output(const std::string& text);
    void check_limits();
    uint32_t block_of(std::size_t gauge, const std::string& text);
    void splice_block(uint32_t block);
    std::string step_gauge(std::size_t gauge) const;

    const engine::PanelEngine& engine_;
    RecordingLimits limits_;
    std::function<void(const std::string&)> on_stop_;
    std::string header_;
    std::string script_;
    std::string pending_;  // a pointer step's line, written once the engine says what it reached

    // The expected output: literal text with the views blocks of each frame spliced in at
    // offsets; a gauge's block is kept once and reused while its views print the same.
    std::string literal_;
    struct Splice {
        std::size_t at;      // offset in literal_
        std::size_t out;     // offset of the block (or run) in the expected file
        uint32_t index;      // in blocks_, or in runs_
        bool run;
    };
    std::vector<Splice> splices_;
    std::vector<std::string> blocks_;
    std::vector<std::optional<uint32_t>> last_block_;  // per gauge
    // The views each gauge's last block was printed from, and the host it printed them for:
    // views that print alike take that block without printing it again.
    struct Printed {
        const GaugeHost* host = nullptr;
        std::vector<ElementView> views;
    };
    std::vector<Printed> last_printed_;  // per gauge
    std::size_t expected_bytes_ = 0, kept_bytes_ = 0;

    // A panel left alone prints the same views tick after tick: such frames, their ticks
    // evenly apart (one tick, or none without a clock) and nothing printed between them, are
    // kept as a run whose text is made again when read, two bytes each (the sizes of its frame
    // line and of its script lines) instead of the line and a splice per gauge.
    struct Run {
        uint64_t first_frame;
        double first_tick, tick_step;       // the step taken from its second frame
        std::vector<uint32_t> blocks;       // each drawn gauge's, in order
        std::size_t block_bytes;            // their size together
        std::vector<uint8_t> line_bytes;    // each frame line's size
        std::vector<uint8_t> script_bytes;  // each frame's script lines, values published before it too
        std::size_t bytes;                  // the run's text so far
        std::size_t script_at, script_end;  // its first frame's script line, the end of its last's
        std::size_t splice;                 // its place in splices_
        uint64_t frames() const { return line_bytes.size(); }
        double tick(uint64_t k, double step) const {
            return k == 0 ? first_tick : first_tick + step * static_cast<double>(k);
        }
    };
    std::vector<Run> runs_;
    // The frame being printed: held back until the frame ends, when it joins a run if it
    // printed nothing but its views, or is written out as it came.
    struct PrintingFrame {
        uint64_t frame;
        double tick;
        std::size_t script_at;
        std::vector<uint32_t> blocks;
    };
    std::optional<PrintingFrame> printing_;
    std::string frame_line(uint64_t frame, double tick) const;
    void write_out_frame();
    bool joins_last_run(const PrintingFrame& f) const;
    void append_run(std::string& out, const Run& run, std::size_t skip, std::size_t take) const;
    std::size_t splice_bytes(const Splice& s) const;

    // Where each frame's step left both files: marks_ from `first` on, up to the next mark;
    // a mark of a run counts each frame's place from the run.
    struct Mark {
        uint64_t first;
        Cut cut;
        std::optional<uint32_t> run;
    };
    std::vector<Mark> marks_;
    uint64_t marked_frames_ = 0;  // frames whose step is over
    bool last_frame_in_run_ = false;
    Cut cut_in_run(const Run& run, uint64_t frame) const;
    uint64_t frames_ = 0;
    bool stopped_ = false;
    std::string stop_reason_;
};

}  // namespace host::serve
