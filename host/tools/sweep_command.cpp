/*
 * Replays one script on several separate sets of gauges side by side, one fed the script as
 * written and the others with some frames withheld, and tells where their states part.
 * sweep_script turns the options into variants and takes them in passes; in each pass a fresh
 * reference Lane and the variant Lanes go through the steps together, so states can be compared at
 * each step. Lane::keep numbers frames by counting its own calls, so a lane needs the steps once
 * each and in order. The outcomes give the printed lines, the reports and the exit code.
 */
#include "host/tools/sweep_command.h"

#include <memory>
#include <random>
#include <sstream>

#include "frame/sim_ids.h"
#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/tools/gauge_play.h"
#include "host/tools/progress.h"
#include "host/tools/test_report.h"
#include "host/tools/timeline.h"

namespace gaugehost {
namespace {

using host::HostError;
using host::engine::PanelEngine;
using host::limits::kSweepLanes;

// One way of drawing the script's frames. Ticks, clicks and values stay where the script puts
// them; only which frames are drawn changes.
struct Variant {
    // With these defaults no frame is withheld, so a plain Variant{} serves as the reference run.
    enum class Kind { spacing, drop, stall } kind = Kind::spacing;
    int spacing = 1;
    uint64_t stall_at = 0;  // the frame the stall follows, counted from 0

    // stall_at counts from 0 and the text from 1, so 4 reads as frame 5.
    std::string label(const SweepOptions& o, uint64_t seed) const {
        switch (kind) {
            case Kind::spacing:
                return std::to_string(spacing) + "\xC3\x97 spacing";
            case Kind::drop:
                return "frames dropped at random (" + log_number(o.drop * 100) + "%, seed " + std::to_string(seed) +
                       ")";
            case Kind::stall:
                return std::to_string(o.stall) + "-tick stall after frame " + std::to_string(stall_at + 1);
        }
        return "";
    }
};

// The script run through one variant, step by step, so that its state can be held against
// the reference at every step boundary.
class Lane {
public:
    // The options are kept by reference and must outlive the lane. The tally is attached before
    // install, so that it is in place for whatever installing reports.
    Lane(Variant variant, const SweepOptions& o, uint64_t seed, uint64_t frames)
        : variant_(variant),
          options_(o),
          random_(seed),
          frames_(frames),
          engine_(load_modules(o.modules)),
          tally_(engine_) {
        engine_.observe(&tally_);
        engine_.install();
    }

    // The step as this variant draws it.
    void apply(const Step& s) {
        using Kind = Step::Kind;
        switch (s.kind) {
            case Kind::frame: {
                // One step may stand for several frames and each gets its own decision, all at the
                // same tick. At spacing 2, a step of 5 frames starting at frame 0 keeps 0, 2 and 4
                // and becomes a step of 3; with none kept the engine is not called.
                int kept = 0;
                for (int n = 0; n < s.count; ++n) kept += keep(tick()) ? 1 : 0;
                if (kept > 0) {
                    Step some = s;
                    some.count = kept;
                    engine_.apply(some);
                }
                break;
            }
            case Kind::advance: {
                // The decision is made for the tick the advance ends on. A dropped one becomes a
                // plain move to that absolute tick, so the lanes' clocks stay together: from tick
                // 100, an advance of 18 becomes tick 118.
                double to = tick() + s.value;
                Step moved = s;
                if (!keep(to)) moved = Step{.kind = Kind::tick, .value = to, .line = s.line, .source = s.source};
                engine_.apply(moved);
                break;
            }
            case Kind::render:  // the sweep writes no pictures: a render is its frame
                if (keep(tick())) engine_.apply(Step{.kind = Kind::frame, .line = s.line, .source = s.source});
                break;
            default:
                engine_.apply(s);
        }
    }

    // The last frame so far was drawn here as in the reference, so the two can be compared.
    bool settled() const { return last_kept_; }
    const timeline::StateTally& state() const { return tally_; }
    const PanelEngine& engine() const { return engine_; }

private:
    double tick() const { return engine_.gauge(0).host->var(sim::var::tick_count); }

    // Whether the next frame is drawn. The script's last frame always is, so the runs end on
    // the same frame; and while a button is held every frame is, since its repeats are
    // counted in frames.
    bool keep(double at) {
        // The number moves on with each call, drawn or not, so apply must call this exactly once
        // for each frame of the script. An extra or missed call would shift the pattern and the
        // test for the last frame.
        uint64_t j = next_++;
        bool held = false;
        for (std::size_t i = 0; i < engine_.size(); ++i) held = held || engine_.held(i).has_value();
        bool drawn = true;
        // Adding to j instead of subtracting from frames_ keeps the unsigned arithmetic from
        // wrapping at zero frames. A frame drawn for either reason takes no random number.
        if (j + 1 < frames_ && !held) {
            switch (variant_.kind) {
                case Variant::Kind::spacing:
                    // Spacing 4 draws frames 0, 4, 8 and so on. read_spacings lets no value below
                    // 1 through, so this never divides by zero.
                    drawn = j % static_cast<uint64_t>(variant_.spacing) == 0;
                    break;
                // The fraction lies in [0, 1), so with a share of 0.25 a frame is dropped when its
                // fraction is below 0.25.
                case Variant::Kind::drop:
                    // The top 53 bits as a fraction: the same drops from a seed on every machine.
                    drawn = j == 0 || static_cast<double>(random_() >> 11) * 0x1p-53 >= options_.drop;
                    break;
                case Variant::Kind::stall:
                    // After a frame at tick 100 with a stall of 40, frames at 118 and 136 are
                    // dropped and one at 154 is drawn.
                    drawn = j <= variant_.stall_at || at >= stall_until_;
                    break;
            }
        }
        // Set outside the choice above, so the stall still begins when its frame was drawn because
        // a button is held.
        if (variant_.kind == Variant::Kind::stall && j == variant_.stall_at) stall_until_ = at + options_.stall;
        last_kept_ = drawn;
        return drawn;
    }

    Variant variant_;
    const SweepOptions& options_;
    std::mt19937_64 random_;
    uint64_t frames_;  // in the whole script
    uint64_t next_ = 0;
    // Starts true so that steps before the first frame are compared too; a step without frames
    // leaves it as it was.
    bool last_kept_ = true;
    double stall_until_ = 0;
    // Declared before the tally, which is built on it: members are initialised in this order.
    PanelEngine engine_;
    timeline::StateTally tally_;
};

// An item counts only if std::stoi used all of it, so 4x is refused and not read as 4. An empty
// item, as in 1,,2, is refused too; a trailing comma adds none.
std::vector<int> read_spacings(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        int n = 0;
        // std::stoi throws for text without a number and for one too big for int; either way n
        // stays 0 and the range check reports it.
        try {
            std::size_t used = 0;
            n = std::stoi(item, &used);
            if (used != item.size()) n = 0;
        } catch (const std::exception&) {}
        if (n < 1 || n > host::limits::kSweepSpacing)
            throw InputError("--spacing: '" + host::printable(item, host::limits::kQuotedBytes) +
                             "' is not a whole number from 1 to " + std::to_string(host::limits::kSweepSpacing) +
                             "; hint: --spacing 1,2,4,5,8,16");
        out.push_back(n);
    }
    if (out.empty()) throw InputError("--spacing: no spacing given; hint: --spacing 1,2,4,5,8,16");
    return out;
}

void declare(CLI::App& app, SweepOptions& o) {
    app.add_option("SCRIPT", o.script, "the run script (or recorded session) to replay")->required();
    app.add_option("MODULE", o.modules.files, "the module or modules, gauge00, gauge01, ... as run takes them")
        ->required()
        ->type_name("MODULE...");
    app.add_option("--spacing", o.spacing,
                   "frames drawn every Nth frame of the script, for each N listed (1: as written)")
        ->type_name("N,N,...");
    app.add_option("--drop", o.drop, "the share of frames dropped at random, from 0 (no such variant) to 0.9")
        ->type_name("SHARE")
        ->check(CLI::Range(0.0, 0.9).description(""));
    app.add_option("--seed", o.seed, "seed of the random drops (printed when not given, to repeat a run)")
        ->type_name("N");
    app.add_option("--stall", o.stall, "ticks of one stall without frames, tried after each frame in turn (0: none)")
        ->type_name("N")
        ->check(CLI::Range(0, host::limits::kSweepStallTicks).description(""));
    app.add_option("--stalls", o.stalls, "frames a stall is tried after, at most; a longer script's are spread evenly")
        ->type_name("N")
        ->check(CLI::Range(1, host::limits::kSweepStalls).description(""));
    app.add_option("--timeout", o.timeout, "seconds the whole sweep may take")
        ->type_name("S")
        ->check(CLI::Range(1, host::limits::kSweepSeconds).description(""));
    declare_report_option(app, o.report);
    host::cli::declare_bitmaps_option(app, o.modules.bitmap_dir);
    // Runs after parsing, so bad values stop the command before a replay starts. The default
    // spacing text is read here too. The report words are only checked; sweep_script reads them
    // again.
    app.callback([&o] {
        o.spacings = read_spacings(o.spacing);
        report_requests(o.report);
    });
}

// The frames after which a stall is tried: every one, or `most` spread evenly.
std::vector<uint64_t> stall_frames(uint64_t frames, int most) {
    // 10 frames with at most 4 stalls give 0, 2, 5 and 7. Multiplying before dividing spreads them
    // evenly. Without frames n is 0, so the division is never reached.
    std::vector<uint64_t> at;
    uint64_t n = std::min<uint64_t>(frames, static_cast<uint64_t>(most));
    for (uint64_t k = 0; k < n; ++k) at.push_back(k * frames / n);
    return at;
}

// What became of one variant. No difference means it ended like the reference; a fault is kept in
// the same field, so it counts as differing and as a failure in the report.
struct Outcome {
    std::string label;
    std::optional<std::string> difference;
    double seconds = 0;  // of its pass, shared by the variants in it
};

}  // namespace

int sweep_script(const SweepOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<Step> steps = timeline::read_script(o.script);
    uint64_t frames = timeline::frames_in(steps);
    uint64_t seed = o.seed ? *o.seed : std::random_device{}();
    std::vector<Variant> variants;
    for (int k : o.spacings)
        if (k != 1) variants.push_back({.kind = Variant::Kind::spacing, .spacing = k});
    if (o.drop > 0) variants.push_back({.kind = Variant::Kind::drop});
    if (o.stall > 0)
        for (uint64_t f : stall_frames(frames, o.stalls))
            variants.push_back({.kind = Variant::Kind::stall, .stall_at = f});
    out << "sweep of " << o.script << ": " << steps.size() << " steps, " << frames << " frames, " << variants.size()
        << " variants against the script as written";
    if (o.drop > 0) out << "; random drops seeded " << seed << " (--seed " << seed << ")";
    out << "\n" << std::flush;

    std::vector<ReportRequest> reports = report_requests(o.report);
    Progress progress(err, "sweep");
    std::vector<Outcome> outcomes;
    const std::size_t per_pass = kSweepLanes - 1;
    // Rounded up, and used for the progress line only: at 7 variants a pass, 37 would take 6
    // passes.
    std::size_t passes = (variants.size() + per_pass - 1) / per_pass;
    for (std::size_t first = 0; first < variants.size(); first += per_pass) {
        std::size_t count = std::min(per_pass, variants.size() - first);
        double pass_start = progress.seconds();
        // Run again in each pass, since the reference has to stand at the same step as the lanes
        // compared with it.
        Lane reference(Variant{}, o, seed, frames);
        timeline::check_steps(reference.engine(), steps);
        // Held by pointer because each engine has been given the address of its lane's tally; a
        // growing vector that moved lanes would leave that address stale.
        std::vector<std::unique_ptr<Lane>> lanes;
        std::vector<timeline::Tracker> trackers(count);
        std::vector<std::optional<std::string>> faults(count);
        for (std::size_t v = 0; v < count; ++v)
            lanes.push_back(std::make_unique<Lane>(variants[first + v], o, seed, frames));
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const Step& step = steps[s];
            try {
                // The reference goes first so that its state after this step is ready for the
                // comparisons. If it fails there is nothing to measure against, so the whole sweep
                // ends.
                reference.apply(step);
            } catch (const std::exception& e) {
                throw HostError("the script as written fails: " + describe(step) + ": " + e.what());
            }
            for (std::size_t v = 0; v < count; ++v) {
                if (faults[v]) continue;
                try {
                    lanes[v]->apply(step);
                } catch (const std::exception& e) {
                    faults[v] = "fails at step " + std::to_string(s + 1) + " (" + describe(step) + "): " + e.what();
                    continue;
                }
                // After a dropped frame the gauges may lag for that reason alone, so such steps
                // are passed over. The script's last frame is drawn in each lane, so the end is
                // compared.
                if (lanes[v]->settled()) trackers[v].compare(s, lanes[v]->state(), reference.state());
            }
            // Looked at between steps, so a long step can overrun the limit. The count given
            // covers finished passes only.
            if (progress.seconds() > o.timeout)
                throw HostError("stopped after " + std::to_string(o.timeout) + " s (--timeout " +
                                std::to_string(o.timeout) + "), " + std::to_string(outcomes.size()) + " of " +
                                std::to_string(variants.size()) + " variants swept");
            if (progress.due())
                progress.line("pass " + std::to_string(first / per_pass + 1) + " of " + std::to_string(passes) +
                              ", step " + std::to_string(s + 1) + " of " + std::to_string(steps.size()));
        }
        for (std::size_t v = 0; v < count; ++v) {
            Outcome outcome{variants[first + v].label(o, seed), faults[v], progress.seconds() - pass_start};
            if (!outcome.difference) {
                if (std::optional<timeline::Difference> d = trackers[v].first()) {
                    const Step& at = steps[d->step];
                    outcome.difference = "differs after step " + std::to_string(d->step + 1) +
                                         (at.line > 0 ? " (" + at.source + ":" + std::to_string(at.line) + ")" : "") +
                                         ": " + d->what + ": " + d->got + ", 1\xC3\x97 has " + d->want;
                }
            }
            out << outcome.label << ": " << (outcome.difference ? *outcome.difference : "same final state") << "\n"
                << std::flush;
            outcomes.push_back(std::move(outcome));
        }
    }
    std::size_t differing = 0;
    for (const Outcome& x : outcomes) differing += x.difference ? 1 : 0;
    out << differing << " of " << outcomes.size() << " variants differ from the script as written\n";
    // Each variant a case of one suite, for CI.
    TestSuite suite{.name = "sweep " + host::printable(o.script, host::limits::kErrorLineBytes / 4),
                    .seconds = progress.seconds()};
    for (const Outcome& x : outcomes)
        suite.cases.push_back(
            {.name = x.label, .classname = suite.name, .seconds = x.seconds, .failure = x.difference});
    // Reached only when the sweep runs to its end: a failing reference or the time limit throws
    // before it.
    for (const ReportRequest& r : reports) write_report(r, TestReport{{suite}});
    return differing > 0 ? 1 : 0;
}

// The help text restates rules that live in Lane::keep and Lane::apply, so a change there has to
// be carried over here.
const host::cli::CommandOf<SweepOptions> kSweepCommand = {
    "sweep",
    "SCRIPT MODULE... [--spacing N,N,...] [--drop SHARE] [--seed N] [--stall N] [--stalls N] [--timeout S] "
    "[--report (junit|json) FILE] [--bitmaps DIR]",
    "Replays SCRIPT (a run script or a recorded session) with its frames drawn at other\n"
    "rates, and says for each variant whether the gauges end as they do with the script as\n"
    "written. Ticks, clicks and values stay where the script puts them; only which frames are\n"
    "drawn changes (a dropped advance still moves the clock):\n"
    "  --spacing 1,2,4,8,16  every Nth frame drawn, for each N (1 is the script as written)\n"
    "  --drop 0.25           that share of frames dropped at random (--seed N repeats them)\n"
    "  --stall 40            no frame for 40 ticks, after each frame in turn (--stalls at most)\n"
    "The script's last frame is always drawn, and every frame while a button is held.\n"
    "Compared: each element's text, image, slider values and hidden bit, and the key events\n"
    "each gauge sent, at every step after which the variant drew the same last frame as the\n"
    "script as written. A variant differs when the gauges' state at the end differs; it is\n"
    "named from the step after which that element never again matched, e.g.\n"
    "  5\xC3\x97 spacing: differs after step 43 (s.txt:45): #6 icon (125,31): image 5 of 7, 1\xC3\x97 has image 6 of "
    "7\n"
    "--report junit FILE or --report json FILE writes each variant as a case (repeatable).\n"
    "Exit 1 when a variant differs or faults, 0 when none does, 2 for bad input.\n",
    declare, sweep_script};

host::cli::Command sweep_command() { return host::cli::command(kSweepCommand); }

}  // namespace gaugehost
