// A live session's recording replays as it was: the script it wrote, played by `gaugehost run`
// on the same modules, prints byte for byte the output the recorder says it will. Both
// backends: the native builds and the real modules under emulation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/sim_ids.h"
#include "host/engine/panel_engine.h"
#include "host/serve/panel_session.h"
#include "host/serve/session_recorder.h"
#include "host/engine/script.h"
#include "tests/serve/serve_fixture.h"

namespace serve_tests {
namespace {

using host::serve::kHoldSilence;
using host::serve::kRepeatDelay;
using host::serve::kRepeatEvery;
using host::serve::PanelSession;
using host::serve::RecordingLimits;
using testing_support::Backend;

// A temporary directory that lives as long as the object. Do not copy one: both destructors would
// remove the same directory.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "recorder-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
        // holds the real path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(path_, ignored);
    }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before a child process opens the returned path.
    std::string write(const std::string& name, const std::string& text) const {
        std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// What a finished child process left behind: its exit code and both output streams.
struct Replayed {
    int code;
    std::string out, err;
};

// The gaugehost program itself, a fresh process: a worker forked from this test process would
// inherit its address space under the worker's limit.
Replayed gaugehost(const std::vector<std::string>& args) {
    Scratch dir;
    auto quote = [](const std::string& a) {
        std::string q = "'";
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    // Only a run that hangs meets this bound; timeout(1) then ends it with 124.
    std::string command = "timeout -k 10 300 " + quote(GAUGEHOST);
    for (const std::string& a : args) command += " " + quote(a);
    std::string out = dir.write("out", ""), err = dir.write("err", "");
    int status = std::system((command + " >" + quote(out) + " 2>" + quote(err) + " </dev/null").c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Replayed r{WIFEXITED(status) ? WEXITSTATUS(status) : 128, slurp(out), slurp(err)};
    if (r.code == 124) r.err += "(gaugehost did not end by itself within 300 s)\n";
    return r;
}

// `gaugehost run FILES... SCRIPT`, the script written out as recorded; native builds get
// the faceplates the live session had, which give each gauge its size.
Replayed replay(const std::vector<std::string>& files, const std::string& script, const std::string& expected = {}) {
    // Must outlive the child, which reads the script, the faceplates and the expected output from
    // here. The call in the return statement finishes before the directory goes.
    Scratch dir;
    std::vector<std::string> args{"run"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back(dir.write("session.txt", script));
    // The suffix of the first file decides for the whole list, so files must not be empty and must
    // not mix backends.
    if (files[0].ends_with(".so")) {
        write_native_faceplates(dir.path());
        args.push_back("--bitmaps");
        args.push_back(dir.path());
    }
    // Without an expected text the caller compares the printed output itself; with one, the
    // program does the comparison and reports the result.
    if (!expected.empty()) {
        args.push_back("--expect");
        args.push_back(dir.write("session.expected", expected));
    }
    return gaugehost(args);
}

// Counts lines that begin with the prefix, not lines that equal it, so "release gauge00" is found
// whatever follows.
int count_lines(const std::string& text, const std::string& prefix) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
}

class SessionRecorderTest : public ::testing::TestWithParam<Backend> {
protected:
    std::vector<std::string> files(std::initializer_list<const char*> names) const {
        std::vector<std::string> paths;
        for (const char* n : names) paths.push_back(testing_support::module_path(GetParam(), n));
        return paths;
    }
    // Presses beyond two a tick's time are dropped (and not recorded): the cases that press more
    // give their session this clock and move it on a tick's time before each press.
    ManualClock presses;
    void next_press() { presses.next_tick(); }
    static void ticks(PanelSession& session, int n) {
        for (int i = 0; i < n; ++i) session.clock().tick();
    }
    // The recording parses as a script and its replay prints what the recorder expected.
    static void expect_replays(PanelSession& session, const std::vector<std::string>& files) {
        std::string script = session.recording().script(), expected = session.recording().expected();
        std::istringstream in(script);
        EXPECT_NO_THROW(gaugehost::parse_script(in, "session.txt"));
        Replayed played = replay(files, script);
        ASSERT_EQ(played.code, 0) << played.err;
        EXPECT_EQ(played.out, expected) << "the script:\n" << script;
        Replayed checked = replay(files, script, expected);
        EXPECT_EQ(checked.code, 0) << checked.err;
        EXPECT_NE(checked.out.find("matches"), std::string::npos) << checked.out;
    }
};

TEST_P(SessionRecorderTest, APanelSessionReplaysFrameForFrame) {
    PanelSession session(gauges({"Brevanolis", "TESMORA"}, GetParam()));
    session.mouse().set_clock(presses.clock());
    ticks(session, 2);
    next_press();
    session.mouse().press(0, kRadioOn.x, kRadioOn.y, "tab");  // power the radio: a click, then held
    ticks(session, 1);
    session.mouse().release(0, kRadioOn.x, kRadioOn.y);
    next_press();
    session.mouse().press(1, kXpdrOn.x, kXpdrOn.y, "tab");
    session.mouse().release(1, kXpdrOn.x, kXpdrOn.y);
    // A knob held past several repeats, its page confirming it.
    next_press();
    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y, "tab");
    for (int i = 0; i < kRepeatDelay + 3 * kRepeatEvery + 1; ++i) {
        session.clock().tick();
        session.mouse().heartbeat("tab");
    }
    session.mouse().release(0, kCom1WholeUp.x, kCom1WholeUp.y);
    ASSERT_NO_THROW(session.controls().set(sim::var::heading, 275.5));
    ASSERT_NO_THROW(session.controls().set(sim::var::dme1_distance, 3.25));
    ticks(session, 2);
    next_press();
    session.mouse().click(1, kVfr.x, kVfr.y);  // the keyboard
    next_press();
    session.mouse().click(0, kRadioScreen.x, kRadioScreen.y);  // no area there
    ticks(session, 1);
    session.controls().reset();
    ticks(session, 1);
    session.clock().set_paused(true);
    next_press();
    session.mouse().press(0, kComStby1.x, kComStby1.y, "tab");  // paused: a click, no frame
    session.mouse().release(0, kComStby1.x, kComStby1.y);
    session.clock().step();
    session.clock().step();
    session.clock().set_paused(false);
    // A hold whose page falls silent lets go by itself; one whose page leaves, at once.
    next_press();
    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y, "gone");
    ticks(session, kHoldSilence + 2);
    next_press();
    session.mouse().press(1, kAdfKnobUp.x, kAdfKnobUp.y, "leaving");
    ticks(session, 1);
    session.mouse().release_owner("leaving");
    session.controls().set_supply(false);
    ticks(session, 1);

    std::string script = session.recording().script();
    for (const std::string& line : {std::string("press gauge00 370 340"), std::string("click gauge01 80 115"),
                                    "set " + std::to_string(sim::var::heading) + " 275.5",
                                    std::string("\nbcd "), std::string("release gauge01"),
                                    std::string("\ndraw gauge01\n")})
        EXPECT_NE(script.find(line), std::string::npos) << line << " in\n" << script;
    EXPECT_EQ(count_lines(script, "frame"), static_cast<int>(session.recording().status().frames));
    EXPECT_EQ(count_lines(script, "release gauge00"), 4) << "three by hand, one by a silent page";
    std::string expected = session.recording().expected();
    EXPECT_EQ(count_lines(expected, "hold gauge00"), 8) << "four repeats of each hold, the silent one too";
    EXPECT_GE(count_lines(expected, "gauge00 key event"), 5);
    expect_replays(session, files({"Brevanolis", "TESMORA"}));
}

TEST_P(SessionRecorderTest, BothFilesCutAtOneTickAgreeWhileTheSessionRunsOn) {
    PanelSession session(gauges({"Brevanolis", "TESMORA"}, GetParam()));
    session.mouse().set_clock(presses.clock());
    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y);
    ticks(session, kRepeatDelay + 1);
    uint64_t cut = session.recording().status().frames;
    std::string script = session.recording().script(cut), expected = session.recording().expected(cut);
    session.mouse().release(0, kCom1WholeUp.x, kCom1WholeUp.y);
    next_press();
    session.mouse().click(1, kVfr.x, kVfr.y);
    ticks(session, 3);
    EXPECT_EQ(session.recording().script(cut), script) << "a cut stays where it was";
    EXPECT_EQ(session.recording().expected(cut), expected);
    EXPECT_EQ(count_lines(script, "frame"), static_cast<int>(cut));
    EXPECT_NE(script, session.recording().script());
    EXPECT_EQ(session.recording().script(cut + 100), session.recording().script()) << "a tick not reached: now";
    Replayed checked = replay(files({"Brevanolis", "TESMORA"}), script, expected);
    EXPECT_EQ(checked.code, 0) << checked.err;
    std::string earlier = session.recording().expected(2);
    EXPECT_EQ(replay(files({"Brevanolis", "TESMORA"}), session.recording().script(2)).out, earlier);
}

// A download reads a file at a cut piece by piece while the session runs on: at any piece
// size, each piece is the next slice of that file, whatever the recorder appended meanwhile.
TEST_P(SessionRecorderTest, PiecesOfAFileAtACutAreThatFileWhileTheSessionRunsOn) {
    using File = host::serve::SessionRecorder::File;
    PanelSession session(gauges({"Brevanolis", "TESMORA"}, GetParam()));
    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y);
    ticks(session, kRepeatDelay + 2);
    session.mouse().release(0, kCom1WholeUp.x, kCom1WholeUp.y);
    const uint64_t at = session.recording().status().frames;
    const std::string script = session.recording().script(at), expected = session.recording().expected(at);
    for (File file : {File::script, File::expected}) {
        const std::string& whole = file == File::script ? script : expected;
        for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, whole.size() + 1}) {
            SCOPED_TRACE((file == File::script ? "script, pieces of " : "expected, pieces of ") + std::to_string(size));
            host::serve::SessionRecorder::Cut cut = session.recording().cut(at);
            ASSERT_EQ(cut.size(file), whole.size());
            std::string got;
            for (int pieces = 1;; ++pieces) {
                std::string piece = session.recording().piece(file, cut, got.size(), size);
                if (piece.empty()) break;
                ASSERT_LE(piece.size(), size);
                ASSERT_TRUE(piece == whole.substr(got.size(), piece.size())) << "at " << got.size();
                got += piece;
                if (pieces % 256 == 0) {  // the recorder appends, its vectors and strings grow
                    session.mouse().click(1, kVfr.x, kVfr.y);
                    session.clock().tick();
                }
            }
            EXPECT_EQ(got.size(), whole.size());
            EXPECT_EQ(session.recording().piece(file, cut, whole.size() + 5, size), "");
        }
    }
    EXPECT_GT(session.recording().status().frames, at + 10) << "the session ran on while the files were read";
    EXPECT_EQ(session.recording().expected(at), expected);
}

// A panel left alone prints the same views every tick: those ticks cost the recording next to
// nothing (here 3,000 of them within 32 KB, where a frame's line and splices alone take about
// 100 bytes), and a cut anywhere among them still replays to the byte.
TEST_P(SessionRecorderTest, IdleTicksCostLittleAndCutAnywhereAmongThemReplay) {
    using File = host::serve::SessionRecorder::File;
    PanelSession session(gauges({"Brevanolis", "TESMORA"}, GetParam()), {}, RecordingLimits{.kept_bytes = 32u << 10});
    session.mouse().set_clock(presses.clock());
    const int idle = 1500;
    const uint64_t first = session.recording().status().frames;  // the session's own first frame
    ticks(session, idle);
    next_press();
    session.mouse().press(0, kCom1WholeUp.x, kCom1WholeUp.y);
    ticks(session, kRepeatDelay + kRepeatEvery + 1);
    session.mouse().release(0, kCom1WholeUp.x, kCom1WholeUp.y);
    ASSERT_NO_THROW(session.controls().set(sim::var::heading, 91));
    ticks(session, idle);
    const host::serve::RecordingStatus status = session.recording().status();
    ASSERT_FALSE(status.stopped) << status.stop_reason;
    const uint64_t held = first + idle + 1, after = held + kRepeatDelay + kRepeatEvery + 1;
    ASSERT_EQ(status.frames, first + 2 * idle + kRepeatDelay + kRepeatEvery + 1);
    const std::vector<std::string> both = files({"Brevanolis", "TESMORA"});
    for (uint64_t at : {first, first + 1, first + idle / 2, first + idle, held, after, after + 1, status.frames - 1}) {
        SCOPED_TRACE("cut at frame " + std::to_string(at));
        std::string script = session.recording().script(at), expected = session.recording().expected(at);
        EXPECT_EQ(count_lines(script, "frame"), static_cast<int>(at));
        Replayed played = replay(both, script);
        ASSERT_EQ(played.code, 0) << played.err;
        EXPECT_TRUE(played.out == expected) << "the replay and the recording part at byte "
                                            << std::mismatch(played.out.begin(), played.out.end(), expected.begin(),
                                                             expected.end()).first - played.out.begin();
        host::serve::SessionRecorder::Cut cut = session.recording().cut(at);
        std::string pieces;
        for (std::string piece; !(piece = session.recording().piece(File::expected, cut, pieces.size(), 999)).empty();)
            pieces += piece;
        EXPECT_TRUE(pieces == expected) << "read in pieces of 999 bytes";
    }
    expect_replays(session, both);
}

// A `frame N` step draws N frames at once, some printing a held knob's repeat and some only
// their views: a cut at any of its frames still gives two files that agree. Without the model
// nothing is published between them, so the step is one step to its end.
TEST_P(SessionRecorderTest, AStepOfSeveralFramesCutsWhereBothFilesAgree) {
    using host::engine::Step;
    host::engine::PanelEngine engine(gauges({"Brevanolis"}, GetParam()),
                                     {.model = false, .isolate_failures = true, .size_every_gauge = true});
    const std::vector<std::string> radio = files({"Brevanolis"});
    host::serve::SessionRecorder recorder(engine, "gaugehost run " + radio[0]);
    engine.observe(&recorder);
    engine.install();
    engine.apply(Step{.kind = Step::Kind::frame, .count = 2});
    engine.apply(Step{.kind = Step::Kind::press, .x = kCom1WholeUp.x, .y = kCom1WholeUp.y});
    // The step ends two frames after a repeat: on a run of frames that print only their views.
    engine.apply(Step{.kind = Step::Kind::frame, .count = kRepeatDelay + 2 * kRepeatEvery + 1});
    engine.apply(Step{.kind = Step::Kind::release});
    engine.apply(Step{.kind = Step::Kind::frame, .count = 3});
    const uint64_t frames = recorder.status().frames;
    ASSERT_EQ(frames, static_cast<uint64_t>(2 + kRepeatDelay + 2 * kRepeatEvery + 1 + 3));
    EXPECT_GE(count_lines(recorder.expected(), "hold "), 3) << "the knob repeated within the step";
    for (uint64_t at = 1; at <= frames; ++at) {
        SCOPED_TRACE("cut at frame " + std::to_string(at));
        Replayed played = replay(radio, recorder.script(at));
        ASSERT_EQ(played.code, 0) << played.err;
        EXPECT_EQ(played.out, recorder.expected(at));
    }
}

TEST_P(SessionRecorderTest, OneGaugeReplaysWithoutGaugeNames) {
    PanelSession session(gauges({"TESMORA"}, GetParam()));
    session.mouse().press(0, kXpdrOn.x, kXpdrOn.y);
    ticks(session, 3);
    session.mouse().release(0, kXpdrOn.x, kXpdrOn.y);
    session.mouse().click(0, kVfr.x, kVfr.y);
    ticks(session, 2);
    std::string script = session.recording().script();
    EXPECT_NE(script.find("\npress 380 155\n"), std::string::npos) << script;
    EXPECT_NE(script.find("\nrelease\n"), std::string::npos) << script;
    EXPECT_NE(script.find("\ndraw\n", script.find("\nclick 80 115\n")), std::string::npos)
        << "the click drawn at once\n" << script;
    EXPECT_NE(script.find("# A live session"), std::string::npos);
    EXPECT_NE(script.find("gaugehost run " + files({"TESMORA"})[0] + " session.txt --expect session.expected"),
              std::string::npos)
        << script;
    expect_replays(session, files({"TESMORA"}));
}

// However it stops, the recording ends on a whole step, and the two files still agree.
struct Cap {
    // One way for a recording to end: a label, the limit set low, and a fragment of the stop
    // reason. Limits that a row does not name keep their defaults.
    const char* name;
    RecordingLimits limits;
    const char* reason;
};

TEST_P(SessionRecorderTest, ARecordingStopsAtItsLimitAndStillReplays) {
    const Cap caps[] = {
        {"ticks", {.frames = 6}, "limit of 6 ticks"},
        {"expected output", {.expected_bytes = 6000}, "size gaugehost run reads"},
        {"script", {.script_bytes = 900}, "size gaugehost run reads"},
        {"memory", {.kept_bytes = 6000}, "memory limit"},
    };
    for (const Cap& cap : caps) {
        SCOPED_TRACE(cap.name);
        PanelSession session(gauges({"Brevanolis", "TESMORA"}, GetParam()), {}, cap.limits);
        ManualClock clock;  // each click a tick apart, so none is dropped and each shows a new frequency
        session.mouse().set_clock(clock.clock());
        session.mouse().press(0, kRadioOn.x, kRadioOn.y);
        session.mouse().release(0, kRadioOn.x, kRadioOn.y);
        for (int i = 0; i < 40 && !session.recording().status().stopped; ++i) {
            clock.next_tick();
            session.clock().tick();
            session.mouse().click(0, kCom1WholeUp.x, kCom1WholeUp.y);
        }
        host::serve::RecordingStatus stopped = session.recording().status();
        ASSERT_TRUE(stopped.stopped);
        EXPECT_NE(stopped.stop_reason.find(cap.reason), std::string::npos) << stopped.stop_reason;
        ticks(session, 5);
        session.mouse().click(1, kXpdrOn.x, kXpdrOn.y);
        EXPECT_EQ(session.recording().status().frames, stopped.frames) << "nothing after the stop";
        EXPECT_EQ(session.recording().status().script_bytes, stopped.script_bytes);
        EXPECT_EQ(session.recording().status().expected_bytes, session.recording().expected().size());
        EXPECT_EQ(session.state(0).recording.stop_reason, stopped.stop_reason);
        EXPECT_EQ(count_log(session.log(), "recording stopped: " + stopped.stop_reason), 1) << "logged once";
        expect_replays(session, files({"Brevanolis", "TESMORA"}));
    }
}

// The generator makes one run per backend, and BackendName supplies the suffix in the test names.
INSTANTIATE_TEST_SUITE_P(Backends, SessionRecorderTest, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

}  // namespace
}  // namespace serve_tests
