// Who did what, each frame: the gauge hosts note which service code, element or mouse area was
// running when a module looked up a variable, sent a key event or played a sound; the audit
// gathers those notes frame by frame, names each caller, and raises flags an author wants to
// hear about. Frames go to a sink as they close, so a run of any length costs the audit only
// its summary, which is bounded (host/limits.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "host/engine/panel_engine.h"

namespace host::engine {

// Each flag's stable name is what the summary and the JSON say.
enum class AuditFlag { flood, burst, unknown_token, declared_unused, looked_up_undeclared, text_overflow };
const char* flag_name(AuditFlag flag);
inline constexpr AuditFlag kAuditFlags[] = {AuditFlag::flood,           AuditFlag::burst,
                                            AuditFlag::unknown_token,   AuditFlag::declared_unused,
                                            AuditFlag::looked_up_undeclared, AuditFlag::text_overflow};

// What one caller of one gauge did in one frame.
struct AuditAct {
    std::size_t gauge = 0;
    Caller by = Caller::host;
    uint32_t index = 0;
    std::vector<uint32_t> lookups;  // tokens the module looked up, each once, in order
    std::vector<uint32_t> fills;    // tokens the host filled into this element's sources
    std::vector<KeyEvent> key_events;
    std::vector<std::pair<std::string, uint32_t>> sounds;  // name, flags
    bool operator==(const AuditAct&) const = default;
};

struct AuditRaised {
    AuditFlag flag = AuditFlag::flood;
    std::size_t gauge = 0;
    std::string what;    // in words, without the gauge; the same each frame it is raised for the same cause
    std::string detail;  // what this frame showed of it ("12 key events"), or empty
    bool operator==(const AuditRaised&) const = default;
};

// Frame 0 is the install. Each frame holds what happened since the one before: the clicks and
// draws between them, then its own update and draw.
struct AuditFrame {
    int frame = 0;
    double tick = 0;
    bool clicked = false;  // a mouse handler ran (a click, a press or a held button's repeat)
    std::vector<AuditAct> acts;
    std::vector<AuditRaised> flags;
    uint32_t dropped = 0;  // notes past the gauge host's bound, counted only
    // The same who-did-what (values of look-ups aside) and flags: frames that only repeat it
    // are told as a count.
    bool same_as(const AuditFrame& other) const;
};

struct AuditTally {
    uint64_t count = 0;
    int first_frame = 0;
    std::string first_detail;
};

struct AuditSummary {
    int frames = 0, clicked_frames = 0;
    uint64_t lookups = 0, fills = 0, key_events = 0, sounds = 0, dropped = 0;
    // Per gauge, per token: which callers looked it up (or the host filled for them).
    std::map<std::tuple<std::size_t, uint32_t, Caller, uint32_t>, uint64_t> used;
    std::map<std::tuple<AuditFlag, std::size_t, std::string>, AuditTally> flags;
    uint64_t untallied = 0;  // past limits::kAuditDistinct
};

class Audit final : public StepObserver {
public:
    using Sink = std::function<void(const AuditFrame&)>;
    // Observes `engine` and turns auditing on in its gauges; each closed frame goes to `sink`.
    Audit(PanelEngine& engine, Sink sink);
    ~Audit() override;

    // The frame still open is closed, the run-wide flags (declared-unused) raised; call once at the end.
    const AuditSummary& finish();
    const AuditSummary& summary() const { return summary_; }

    // "service 6 (pre-update)", "#3 string (110,63)", "area 2 \"COM 1 swap\"".
    std::string caller_name(std::size_t gauge, Caller by, uint32_t index) const;
    // "gauge01 " among several, else "": the engine's names, or those given here.
    std::string gauge_prefix(std::size_t gauge) const;
    void name_gauges(std::vector<std::string> names) { names_ = std::move(names); }

    void audited(std::size_t gauge, std::vector<AuditNote> notes, uint32_t dropped) override;
    void stepped(const Step& step) override;
    void frame_begins(int frame, double tick) override;
    void frame_ends() override;
    void views(std::size_t gauge, const std::vector<ElementView>& views) override;
    void pointer(std::size_t gauge, const gaugehost::PointerLine& line, const Step* step) override;

private:
    AuditAct& act(std::size_t gauge, Caller by, uint32_t index);
    void raise(AuditFlag flag, std::size_t gauge, std::string what, std::string detail = {});
    void close();
    int text_width(const std::string& text, int box_height, int32_t weight);

    PanelEngine& engine_;
    Sink sink_;
    AuditFrame open_;
    bool in_frame_ = false;
    bool finished_ = false;
    bool installed_ = false;
    AuditSummary summary_;
    // Per gauge: element, slot -> filled or looked up at least once with its declared token.
    std::vector<std::map<std::pair<std::size_t, uint32_t>, bool>> declared_;
    std::unordered_map<std::string, int> widths_;
    std::vector<std::string> names_;
};

// Frames that repeat the one before are told once, with the last frame of the run.
class AuditRepeats {
public:
    using Emit = std::function<void(const AuditFrame& first, int through)>;
    explicit AuditRepeats(Emit emit) : emit_(std::move(emit)) {}
    void add(const AuditFrame& frame);
    void flush();

private:
    Emit emit_;
    AuditFrame first_;
    int through_ = -1;  // -1: none held
};

// For people: each frame's callers that did something other than in the frame before (every
// key event and sound, every flag), the rest counted; a run of frames with nothing new is one
// line. Then the summary.
class AuditTable {
public:
    AuditTable(const Audit& audit, std::ostream& out) : audit_(audit), out_(&out) {}
    // Without an output: only block(), for a live pane.
    explicit AuditTable(const Audit& audit) : audit_(audit), out_(nullptr) {}
    void add(const AuditFrame& frame);
    void finish(const AuditSummary& summary);
    // The frame's lines, its header first; empty when nothing in it is new.
    std::vector<std::string> block(const AuditFrame& frame);

private:
    void flush_quiet();
    const Audit& audit_;
    std::ostream* out_;
    std::map<std::tuple<std::size_t, Caller, uint32_t>, AuditAct> before_;  // the last frame's quiet callers
    std::vector<AuditRaised> flags_before_;
    int quiet_from_ = -1, quiet_to_ = -1;
};
std::string audit_summary_text(const Audit& audit, const AuditSummary& summary);
// For tools, as JSON (docs/audit.md): a frame object, and the summary object.
std::string audit_frame_json(const Audit& audit, const AuditFrame& frame, int through);
std::string audit_summary_json(const Audit& audit, const AuditSummary& summary);

}  // namespace host::engine
