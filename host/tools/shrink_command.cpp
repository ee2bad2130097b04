/*
 * Cuts a failing script down by running shorter candidates and keeping those that fail the same
 * way. canonical turns the steps into Lines, Shrinker::original runs them all to learn the
 * Failure, and fails_as then replays a choice of line indices against it. shrink_script drops
 * frames first, then unread clock steps, then whatever ddmin can spare, and last lowers the frame
 * counts. Until that last stage the indices refer to the canonical lines, and the failing step is
 * appended to each candidate by flatten rather than being up for removal.
 */
#include "host/tools/shrink_command.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "frame/sim_ids.h"
#include "host/base/bounded_file.h"
#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/tools/gauge_play.h"
#include "host/tools/progress.h"
#include "host/tools/timeline.h"

namespace gaugehost {
namespace {

using host::HostError;
using Kind = Step::Kind;

// A step and the script text it is written back as.
struct Line {
    Step step;
    // Must say the same as step: trials run the step, while the written script gets the text.
    std::string text;
};

std::string trimmed(std::string s) {
    // `tick 40  # start` becomes `tick 40`; a line with only blanks or a comment becomes empty.
    if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? "" : s.substr(start);
}

// The script with its clock made absolute, so that a step can go without moving the ticks of
// those after it: after a set or tick of the clock, `advance N` is `tick T` and `frame`. A
// render is its frame (a shrink writes no pictures); frames side by side are one step.
std::vector<Line> canonical(const std::vector<Step>& steps, const std::string& path) {
    // The script is read a second time for its wording, since steps that are not rewritten go out
    // as they were typed.
    std::vector<std::string> file;
    {
        std::vector<uint8_t> bytes = host::read_bounded_file(path, host::limits::kScriptFileBytes, "script");
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        for (std::string l; std::getline(in, l);) file.push_back(l);
    }
    std::vector<Line> out;
    // The absolute tick, empty until the script first sets the clock.
    std::optional<double> clock;
    auto add_frames = [&](const Step& like, int count) {
        // Merges only while the sum stays within the limit for one step; past it a new frame step
        // starts. `frame 3` and a render after it become `frame 4`.
        if (!out.empty() && out.back().step.kind == Kind::frame &&
            out.back().step.count + count <= host::limits::kFramesPerStep) {
            out.back().step.count += count;
            out.back().text = "frame " + std::to_string(out.back().step.count);
            return;
        }
        // The copy keeps the source line of the step it came from, so messages still point into
        // the original script.
        Step f = like;
        f.kind = Kind::frame;
        f.count = count;
        out.push_back({f, count == 1 ? "frame" : "frame " + std::to_string(count)});
    };
    for (const Step& s : steps) {
        // Line numbers start at 1, hence the index less one.
        std::string text =
            s.line > 0 && static_cast<std::size_t>(s.line) <= file.size() ? trimmed(file[s.line - 1]) : "";
        // From here on advances can be resolved: after `tick 100`, two `advance 18` steps become
        // `tick 118`, `frame`, `tick 136`, `frame`.
        if ((s.kind == Kind::set && s.token == sim::var::tick_count) || s.kind == Kind::tick) clock = s.value;
        if (s.kind == Kind::advance && clock) {
            *clock += s.value;
            Step t = s;
            t.kind = Kind::tick;
            t.value = *clock;
            out.push_back({t, "tick " + log_number(*clock)});
            // The tick just added keeps this frame from merging with earlier ones, but a frame
            // step that follows is merged into it.
            add_frames(s, 1);
        } else if (s.kind == Kind::frame || s.kind == Kind::render) {
            add_frames(s, s.kind == Kind::frame ? s.count : 1);
        } else {
            if (s.kind == Kind::advance) clock.reset();
            // An advance before the first clock step also lands here and stays as written, since
            // its absolute tick is not known.
            out.push_back({s, text});
        }
    }
    return out;
}

// How a run failed: a module's fault, or the first line that differs from the saved output.
struct Failure {
    std::size_t step = 0;  // the line that failed
    std::string message;   // a fault's message; the difference in words
    // expect
    bool missing = false;  // the run ended where the saved output goes on
    // With a subject, got and expected are that element's bare values; without one they are whole
    // lines. An empty expected means the run printed more than the saved output holds.
    std::string subject, got, expected;
    // The clock when the differing line was printed; set only for a difference from the saved
    // output.
    double tick = 0;
};

// Lines a run prints, each with the clock it came at.
class Watch : public LogSink {
public:
    explicit Watch(const host::engine::PanelEngine& engine) : engine_(engine) {}
    void line(const LogLine& l) override {
        // The clock is read as the line arrives, because later steps move it. The first gauge's
        // clock stands for the whole panel.
        if (recording) lines.push_back({l, engine_.gauge(0).host->var(sim::var::tick_count)});
        if (compare) compare(l);
    }
    struct Seen {
        LogLine line;
        double tick;
    };
    // On only for the last step of a trial, the one that has to show the failure.
    bool recording = false;
    std::vector<Seen> lines;
    // Set only for the run of the whole script, which is checked against the saved output line by
    // line.
    std::function<void(const LogLine&)> compare;
    double tick() const { return engine_.gauge(0).host->var(sim::var::tick_count); }

private:
    const host::engine::PanelEngine& engine_;
};

// The first expect step of the script that failed, and why.
class FirstAssert : public host::engine::StepObserver {
public:
    void expected(const Step&, const std::string&, const std::optional<std::string>& failure) override {
        // Later failures are ignored until someone clears message, so it holds the first one.
        if (failure && !message) message = *failure;
    }
    std::optional<std::string> message;
};

// Runs choices of lines and judges how they fail. Every run gets an engine of its own, so nothing
// a trial does to its gauges can carry over to the next.
class Shrinker {
public:
    Shrinker(const ShrinkOptions& o, std::vector<Line> lines) : o_(o), lines_(std::move(lines)) {
        if (o.until == "expect") {
            std::vector<uint8_t> saved =
                host::read_bounded_file(o.expect, host::limits::kExpectFileBytes, "saved output");
            std::istringstream in(std::string(saved.begin(), saved.end()));
            for (std::string l; std::getline(in, l);)
                if (l.rfind("wrote ", 0) != 0) saved_.push_back(l);  // renders run as frames here
        }
    }

    // The failure of the whole script; InputError when it does not fail that way.
    Failure original() {
        // The first run takes every line in order; it stops by itself at the first failure.
        std::vector<std::size_t> all(lines_.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        std::optional<Failure> f = run(all, nullptr);
        if (!f)
            throw InputError(o_.script + ": " +
                             (o_.until == "fault"    ? std::string("runs without a fault")
                              : o_.until == "assert" ? std::string("fails none of its expect steps")
                                                     : "matches " + o_.expect) +
                             ", so there is nothing to shrink");
        return *f;
    }

    // Whether the steps `pick` (indices, in order, ending with the failing one) fail as `want`.
    bool fails_as(const std::vector<std::size_t>& pick, const Failure& want) {
        // Counts candidates only; the first run of the whole script is not among them.
        ++trials_;
        std::optional<Failure> f = run(pick, &want);
        return f.has_value();
    }
    int trials() const { return trials_; }
    const std::vector<Line>& lines() const { return lines_; }
    // Later picks index the new lines. A Failure found before stays usable, because trials compare
    // its message, values and tick but not its step.
    void use(std::vector<Line> lines) { lines_ = std::move(lines); }

private:
    // Runs the steps; with `want`, says only whether they fail as it does.
    std::optional<Failure> run(const std::vector<std::size_t>& pick, const Failure* want) {
        host::engine::PanelEngine engine(load_modules(o_.modules));
        // Warnings of a trial are gathered here and dropped; only the failure matters.
        std::ostringstream warnings;
        Watch watch(engine);
        // Lines are needed only to compare output, so for faults and asserts the printer has no
        // sink.
        RunPrinter printer(engine, o_.until == "expect" ? &watch : nullptr, warnings);
        engine.observe(&printer);
        FirstAssert asserted;
        engine.observe(&asserted);
        std::optional<Failure> found;
        // done counts the saved lines matched so far. current is the line being applied, which
        // both the comparison and the catch block blame for a failure.
        std::size_t done = 0, current = 0;
        if (o_.until == "expect" && want == nullptr) {
            watch.compare = [&](const LogLine& got) {
                // The step that differs may go on printing; only its first difference counts.
                if (found) return;
                if (done < saved_.size() && saved_[done] == got.text) {
                    ++done;
                    return;
                }
                Failure f{.step = current, .got = got.text, .tick = watch.tick()};
                if (done < saved_.size()) f.expected = saved_[done];
                std::optional<LogElement> e = done < saved_.size() ? log_element(saved_[done]) : std::nullopt;
                // When both lines are about the same element, only the values are kept. A trial
                // then matches on element and value, even if the rest of the line is different.
                if (e && got.kind == LogLine::Kind::element && e->name == got.subject) {
                    f.subject = got.subject;
                    f.got = got.value;
                    f.expected = e->value;
                }
                f.message = describe_failure(f);
                found = f;
            };
        }
        try {
            engine.install();
            // A difference found by the comparison ends the run after the step that printed it.
            for (std::size_t k = 0; k < pick.size() && !found; ++k) {
                current = pick[k];
                // Earlier steps of a trial may well print other things than the whole script did,
                // so only the last step's lines are judged.
                watch.recording = want != nullptr && k + 1 == pick.size();
                engine.apply(lines_[current].step);
                if (asserted.message) {
                    // When another kind of failure is sought, a failing expect step is forgotten
                    // and the run goes on.
                    if (o_.until != "assert")
                        asserted.message.reset();
                    else if (want != nullptr)
                        return *asserted.message == want->message ? std::optional(*want) : std::nullopt;
                    else
                        return Failure{.step = current, .message = *asserted.message};
                }
            }
        } catch (const HostError& e) {
            if (o_.until != "fault") {
                // A trial that breaks a module while looking for another failure has merely not
                // failed as wanted. In the first run the same fault ends the command, with a hint.
                if (want != nullptr) return std::nullopt;
                throw HostError(describe(lines_[current].step) + ": " + e.what() + "; hint: --until fault");
            }
            // Faults are matched by message alone, so a candidate counts even if an earlier step
            // raises it.
            if (want != nullptr) return e.what() == want->message ? std::optional(*want) : std::nullopt;
            return Failure{.step = current, .message = e.what()};
        }
        // Getting here means that nothing threw and no expect step failed.
        if (o_.until == "fault" || o_.until == "assert") return std::nullopt;
        if (want == nullptr) {
            // Every line matched but the saved output has more: the last step is blamed, and the
            // first line left over is what is missing.
            if (!found && done < saved_.size())
                found = Failure{.step = pick.back(), .missing = true, .expected = saved_[done]};
            if (found && found->missing) found->message = describe_failure(*found);
            return found;
        }
        return shows(watch, *want) ? std::optional(*want) : std::nullopt;
    }

    // The failing step printed the same wrong line at the same tick where the saved output
    // has the right one (or, at the end, left out the same line).
    static bool shows(const Watch& watch, const Failure& want) {
        for (const Watch::Seen& s : watch.lines) {
            if (want.missing) {
                // For a missing line the test is turned round: a last step that prints it does not
                // show the failure.
                if (s.line.text == want.expected) return false;
                continue;
            }
            // The ticks must be equal. This is why canonical makes the clock absolute: removing
            // steps in between would otherwise shift it.
            if (s.tick != want.tick) continue;
            if (want.subject.empty() ? s.line.text == want.got
                                     : s.line.subject == want.subject && s.line.value == want.got)
                return true;
        }
        // No line matched: that is the failure itself when a line is missing, and no failure
        // otherwise.
        return want.missing;
    }

    std::string describe_failure(const Failure& f) const {
        std::string saved = host::printable(o_.expect, host::limits::kErrorLineBytes / 4);
        if (f.missing) return "the run ends where " + saved + " goes on with '" + f.expected + "'";
        // The tick is written as the log writes numbers. A line past the end of the saved output
        // reads "at tick 40: expected 'the end of the run', got '...'".
        std::string at = "at tick " + log_number(f.tick) + ": ";
        if (!f.subject.empty()) return at + f.subject + ": expected '" + f.expected + "', got '" + f.got + "'";
        return at + "expected '" + (f.expected.empty() ? std::string("the end of the run") : f.expected) + "', got '" +
               f.got + "'";
    }

    // Held by reference, so the options must outlive the shrinker.
    const ShrinkOptions& o_;
    std::vector<Line> lines_;
    std::vector<std::string> saved_;
    int trials_ = 0;
};

using Unit = std::vector<std::size_t>;

// Steps that go together, among those picked: a press and the release of its gauge's button.
std::vector<Unit> units_of(const std::vector<Line>& lines, const std::vector<std::size_t>& picked) {
    std::vector<Unit> units;
    // Marks releases already joined to a press, so that they do not start a unit of their own.
    std::vector<bool> taken(picked.size());
    for (std::size_t k = 0; k < picked.size(); ++k) {
        if (taken[k]) continue;
        Unit u{picked[k]};
        const Step& s = lines[picked[k]].step;
        // A press takes the first later release of the same gauge. With a press at 2, a frame at 3
        // and the release at 5, the units are {2, 5} and {3}. A release with no press before it
        // stays alone.
        if (s.kind == Kind::press)
            for (std::size_t j = k + 1; j < picked.size(); ++j)
                if (lines[picked[j]].step.kind == Kind::release && lines[picked[j]].step.gauge == s.gauge) {
                    u.push_back(picked[j]);
                    taken[j] = true;
                    break;
                }
        units.push_back(u);
    }
    return units;
}

bool sets_clock(const Step& s) {
    // An advance is left out: it moves the clock from its present value, so it depends on the
    // clock step before it.
    return s.kind == Kind::tick || (s.kind == Kind::set && s.token == sim::var::tick_count);
}

// A clock step that no frame or draw reads before the next clock step: a gauge reads the clock
// at its frame's update.
std::vector<std::size_t> without_unread_clock(const std::vector<Line>& lines, const std::vector<std::size_t>& picked,
                                              std::size_t last) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < picked.size(); ++k) {
        if (sets_clock(lines[picked[k]].step)) {
            // Stays true if neither a reader nor another clock step follows, so in doubt the step
            // is kept.
            bool read = true;
            // Goes one past the picked steps, where the failing step stands, as that one may be
            // the reader.
            for (std::size_t j = k + 1; j <= picked.size(); ++j) {
                const Step& next = lines[j < picked.size() ? picked[j] : last].step;
                if (next.kind == Kind::frame || next.kind == Kind::draw || next.kind == Kind::advance ||
                    next.kind == Kind::render)
                    break;
                // Of `tick 100`, `tick 118`, `frame` the first goes and the second stays. Other
                // steps in between, such as a set or a click, are passed over; the caller makes
                // sure with a trial that the failure survives.
                if (sets_clock(next)) {
                    read = false;
                    break;
                }
                if (j == picked.size()) break;
            }
            if (!read) continue;
        }
        out.push_back(picked[k]);
    }
    return out;
}

std::vector<std::size_t> flatten(const std::vector<Unit>& units, std::size_t last) {
    std::vector<std::size_t> pick;
    for (const Unit& u : units) pick.insert(pick.end(), u.begin(), u.end());
    // Units can interleave, so their indices are sorted back into script order: {2, 5}, {3} and a
    // last of 9 give 2, 3, 5, 9. The failing step goes at the end, being later than all the picked
    // ones.
    std::sort(pick.begin(), pick.end());
    pick.push_back(last);
    return pick;
}

// Zeller's ddmin over the units: a part alone, then all but a part, at ever finer parts.
std::vector<Unit> ddmin(std::vector<Unit> units, const std::function<bool(const std::vector<Unit>&)>& fails,
                        const std::function<bool()>& out_of_time) {
    // The number of parts. It never exceeds the number of units inside the loop, so no part is
    // empty. units changes only after a candidate has failed, so stopping at any time leaves a set
    // that still fails.
    std::size_t n = 2;
    while (units.size() >= 2 && !out_of_time()) {
        std::vector<std::vector<Unit>> parts(n);
        // Spreads the units evenly and in order: five units in two parts give three and two.
        for (std::size_t i = 0; i < units.size(); ++i) parts[i * n / units.size()].push_back(units[i]);
        bool cut = false;
        for (std::size_t p = 0; p < n && !cut && !out_of_time(); ++p)
            if (fails(parts[p])) {
                units = parts[p];
                // One part was enough, so the search starts over with halves of it.
                n = 2;
                cut = true;
            }
        // Skipped for two parts, where all but one part is just the other part, already tried
        // above.
        for (std::size_t p = 0; n > 2 && p < n && !cut && !out_of_time(); ++p) {
            std::vector<Unit> rest;
            for (std::size_t q = 0; q < n; ++q)
                if (q != p) rest.insert(rest.end(), parts[q].begin(), parts[q].end());
            if (fails(rest)) {
                units = rest;
                // One part fewer keeps the remaining parts at about the size they had.
                n = std::max<std::size_t>(n - 1, 2);
                cut = true;
            }
        }
        if (cut) continue;
        // Each part is a single unit by now and none could be left out, so there is nothing finer
        // to try.
        if (n >= units.size()) break;
        n = std::min(n * 2, units.size());
    }
    // The loop needs two units, so a single one is tested here: perhaps the failing step fails
    // alone.
    if (units.size() == 1 && !out_of_time() && fails({})) units.clear();
    return units;
}

void declare(CLI::App& app, ShrinkOptions& o) {
    app.add_option("SCRIPT", o.script, "the failing run script (or recorded session)")->required();
    app.add_option("MODULE", o.modules.files, "the module or modules, gauge00, gauge01, ... as run takes them")
        ->required()
        ->type_name("MODULE...");
    app.add_option("--until", o.until,
                   "the failure to keep: expect (differs from --expect SAVED), fault, or assert (an expect step)")
        ->required()
        ->type_name("expect|fault|assert");
    app.add_option("--expect", o.expect, "the saved output the script fails, with --until expect")->type_name("SAVED");
    app.add_option("-o", o.out, "the shrunk script")->required()->type_name("OUT");
    app.add_option("--timeout", o.timeout, "seconds the shrink may take; then the shortest failing script so far")
        ->type_name("S")
        ->check(CLI::Range(1, host::limits::kShrinkSeconds).description(""));
    host::cli::declare_bitmaps_option(app, o.modules.bitmap_dir);
    // CLI11 calls this after parsing, when both options have their values and can be checked
    // together. It holds o by reference, so o has to live until then.
    app.callback([&o] {
        if (o.until != "expect" && o.until != "fault" && o.until != "assert")
            throw InputError("--until: '" + host::printable(o.until, host::limits::kQuotedBytes) +
                             "' is none of expect, fault, assert; hint: --until fault");
        if (o.until == "expect" && o.expect.empty())
            throw InputError("--until expect needs the saved output; hint: --expect SAVED");
        // A saved output that would not be used is refused rather than ignored.
        if (o.until != "expect" && !o.expect.empty())
            throw InputError("--expect goes with --until expect; hint: --until expect --expect SAVED");
    });
}

}  // namespace

int shrink_script(const ShrinkOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<Step> steps = timeline::read_script(o.script);
    Shrinker shrinker(o, canonical(steps, o.script));
    {
        // The steps are checked as the script has them, before the rewriting, on an engine that is
        // gone before the trials begin.
        host::engine::PanelEngine engine(load_modules(o.modules));
        timeline::check_steps(engine, steps);
    }
    Progress progress(err, "shrink");
    Failure want = shrinker.original();
    // A copy, because use() later replaces the shrinker's lines while kept and last still index
    // these.
    const std::vector<Line> lines = shrinker.lines();
    std::size_t last = want.step;
    // Everything before the failing step; the steps after it are dropped right here, without a
    // trial.
    std::vector<std::size_t> picked(last);
    for (std::size_t i = 0; i < last; ++i) picked[i] = i;
    bool stopped = false;
    auto out_of_time = [&] {
        // Once true it stays true, so every later stage ends at once and the best result so far is
        // written.
        stopped = stopped || progress.seconds() > o.timeout;
        return stopped;
    };
    // Only for the progress line, which adds one for the failing step.
    std::size_t shortest = steps.size();
    auto fails = [&](const std::vector<Unit>& candidate) {
        if (progress.due())
            progress.line(std::to_string(shrinker.trials()) + " trials, " + std::to_string(shortest + 1) +
                          " steps still fail");
        bool f = shrinker.fails_as(flatten(candidate, last), want);
        if (f) shortest = std::min(shortest, candidate.size());
        return f;
    };
    // Frames cost a trial nearly all its time, the other steps next to nothing: so first every
    // frame but those of the last L steps goes, L doubling; then each clock step no frame reads.
    auto as_units = [&](const std::vector<std::size_t>& p) {
        std::vector<Unit> u;
        for (std::size_t i : p) u.push_back({i});
        return u;
    };
    // With last at 200, the first try drops the frame steps before index 136 and the second those
    // before 72. A window of 256 would cover everything, so the loop ends and all frames stay. A
    // script with 64 steps or fewer before the failing one skips this stage.
    for (std::size_t window = 64; window < last && !out_of_time(); window *= 2) {
        std::vector<std::size_t> candidate;
        for (std::size_t i = 0; i < last; ++i)
            if (i + window >= last || lines[i].step.kind != Kind::frame) candidate.push_back(i);
        if (fails(as_units(candidate))) {
            // The windows grow, so the first that still fails drops the most frames.
            picked = candidate;
            break;
        }
    }
    // No trial is spent when there was no unread clock step to drop.
    if (std::vector<std::size_t> fewer = without_unread_clock(lines, picked, last);
        fewer.size() < picked.size() && !out_of_time() && fails(as_units(fewer)))
        picked = fewer;
    std::vector<Unit> units = ddmin(units_of(lines, picked), fails, out_of_time);
    std::vector<std::size_t> kept = flatten(units, last);

    // Then each frame count as small as still fails.
    // Frames left side by side are one step (the same frames, so the same run).
    std::vector<Line> result;
    // Removing steps can bring frames together that others used to separate; they are joined under
    // the same limit as in canonical.
    for (std::size_t i : kept) {
        const Step& s = lines[i].step;
        if (!result.empty() && s.kind == Kind::frame && result.back().step.kind == Kind::frame &&
            result.back().step.count + s.count <= host::limits::kFramesPerStep) {
            result.back().step.count += s.count;
            result.back().step.line = s.line;  // it fails where the later one did
            result.back().text = "frame " + std::to_string(result.back().step.count);
        } else {
            result.push_back(lines[i]);
        }
    }
    // Trials from here on run all the result's lines and vary a single count, so the indices stay
    // the same.
    std::vector<std::size_t> every(result.size());
    for (std::size_t k = 0; k < every.size(); ++k) every[k] = k;
    for (std::size_t i = 0; i < result.size() && !out_of_time(); ++i) {
        if (result[i].step.kind != Kind::frame || result[i].step.count < 2) continue;
        // Halves the range between low and good, where good is the smallest count seen to fail.
        // From 10 it tries 5; if that fails it tries 3, and if that does not, 4. A count that does
        // not fail rules out the smaller ones without trying them.
        int good = result[i].step.count, low = 1;
        while (low < good && !out_of_time()) {
            int mid = (low + good) / 2;
            std::vector<Line> tried = result;
            // Only the count changes for a trial; the text follows once the search is over.
            tried[i].step.count = mid;
            shrinker.use(tried);
            if (shrinker.fails_as(every, want))
                good = mid;
            else
                low = mid + 1;
        }
        // Stored before the next frame step is searched, so each search builds on the cuts already
        // made. At the timeout this is the last count that failed.
        result[i].step.count = good;
        result[i].text = good == 1 ? "frame" : "frame " + std::to_string(good);
    }

    // Binary, so that line ends are written as they are on Windows too.
    std::ofstream file(o.out, std::ios::binary);
    file << "# Shrunk by gaugehost shrink from " << o.script << " (" << steps.size() << " steps) to " << result.size()
         << " steps" << (stopped ? ", stopped at --timeout " + std::to_string(o.timeout) + " s" : std::string())
         << ".\n"
         << "# It fails as " << o.script << " does (" << describe(lines[last].step) << "), "
         << (o.until == "fault"    ? std::string("with the same fault: ")
             : o.until == "assert" ? std::string("with the same first failing expect step: ")
                                   : "with the same first difference from " + o.expect + ", ")
         << want.message << "\n# gaugehost run";
    // Completes a command line in the header comment that runs the shrunk script again with the
    // same modules.
    for (const std::string& m : o.modules.files) file << " " << m;
    file << " " << o.out << (o.until == "expect" ? "   (" + o.expect + " is the whole script's output)" : "") << "\n";
    for (const Line& l : result) file << l.text << "\n";
    // Closed before the check, so that an error in writing out the last buffered bytes is seen as
    // well.
    file.close();
    if (!file) throw HostError(host::printable(o.out, host::limits::kErrorLineBytes / 4) + ": cannot be written");
    out << "shrunk " << o.script << " from " << steps.size() << " to " << result.size() << " steps in "
        << shrinker.trials() << " trials: " << o.out << "\n";
    // Running out of time is not an error: the script written still fails, so the note goes to err
    // and the exit code stays 0.
    if (stopped) err << "shrink: stopped at --timeout " << o.timeout << " s; a longer one may cut more\n";
    return 0;
}

const host::cli::CommandOf<ShrinkOptions> kShrinkCommand = {
    "shrink", "SCRIPT MODULE... --until expect|fault|assert [--expect SAVED] -o OUT [--timeout S] [--bitmaps DIR]",
    "Cuts a failing SCRIPT (a run script or a recorded session) down by delta debugging to a\n"
    "short script that fails the same way, written to OUT with a comment naming the failure:\n"
    "  --until fault    a module fails (the same error line)\n"
    "  --until assert   an expect step fails (the first that fails, with the same message)\n"
    "  --until expect   the output differs from --expect SAVED: the failing step prints the\n"
    "                   same element with the same wrong value at the same tick\n"
    "Steps after the failing one go first; a press stays with its release; advance steps\n"
    "become `tick T` and `frame`, so a step can go without moving the clock of the others,\n"
    "frames side by side are one step, and each frame count is cut to the least that fails.\n"
    "Exit 0 with OUT written (at --timeout, the shortest failing script so far), 1 when a\n"
    "module fails otherwise, 2 for bad input or a script that does not fail that way.\n",
    declare, shrink_script};

host::cli::Command shrink_command() { return host::cli::command(kShrinkCommand); }

}  // namespace gaugehost
