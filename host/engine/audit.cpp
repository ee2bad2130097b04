/*
 * Turns the notes an observed engine reports into one record per frame of who looked up, filled,
 * sent or played what, and raises flags on unusual behaviour. Audit gathers notes, views and
 * pointer lines in open_; close() adds the flags that need a whole frame, tallies into summary_
 * and passes the record to the sink. finish() closes what is left and adds declarations that were
 * never looked up. AuditRepeats and AuditTable shorten a stream of such records by comparing each
 * with the one before, so they need them in frame order. The remaining functions render records
 * and the summary as text or JSON.
 */
#include "host/engine/audit.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/base/printable.h"
#include "host/engine/run_log.h"
#include "host/limits.h"
#include "host/model/sim_names.h"
#include "host/render/text_renderer.h"

namespace host::engine {
namespace {

const char* service_name(uint32_t code) {
    static constexpr const char* kNames[] = {"pre-query",      "post-query",    "pre-install",  "post-install",
                                             "pre-initialize", "post-initialize", "pre-update", "post-update",
                                             "pre-generate",   "post-generate", "pre-draw",     "post-draw",
                                             "pre-kill",       "post-kill"};
    // The code is the position in the table, so the order of the names matters. 13 gives
    // "post-kill", while 14 is past the end and gives the fallback.
    return code < std::size(kNames) ? kNames[code] : "unknown code";
}

std::string token_words(uint32_t token) {
    const char* name = model::variable_name(token);
    // The number is written even when a name is found, so a token without a name can still be told
    // from another.
    return std::to_string(token) + " " + (name ? name : "(unknown)");
}

std::string key_words(uint32_t id) {
    const char* name = model::key_event_name(id);
    return std::to_string(id) + " " + (name ? name : "(unknown)");
}

std::string hex32(uint32_t v) {
    std::ostringstream s;
    // The prefix is plain text, so uppercase changes only the digits, and nothing is padded: 255
    // gives 0xFF and 0 gives 0x0.
    s << "0x" << std::uppercase << std::hex << v;
    return s.str();
}

// A linear scan keeps the items in order of first use, which is the order act_words prints them
// in.
template <class T> void add_once(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

const char* caller_kind(Caller by) {
    switch (by) {
        case Caller::host: return "host";
        case Caller::service: return "service";
        case Caller::element: return "element";
        case Caller::area: return "area";
    }
    return "?";
}

}  // namespace

// These strings go into the table, the text summary and the JSON alike, so renaming one changes
// all three outputs.
const char* flag_name(AuditFlag flag) {
    switch (flag) {
        case AuditFlag::flood: return "flood";
        case AuditFlag::burst: return "burst";
        case AuditFlag::unknown_token: return "unknown-token";
        case AuditFlag::declared_unused: return "declared-unused";
        case AuditFlag::looked_up_undeclared: return "looked-up-undeclared";
        case AuditFlag::text_overflow: return "text-overflow";
    }
    return "?";
}

// The frame number and the tick are left out on purpose of the comparison: they differ between
// frames that otherwise did the same, and AuditRepeats checks the number itself.
bool AuditFrame::same_as(const AuditFrame& other) const {
    return clicked == other.clicked && acts == other.acts && flags == other.flags && dropped == other.dropped;
}

// The gauges must already be loaded in the engine, because declared_ gets one map per gauge here
// and is not resized later. The engine keeps a pointer to this object through observe().
Audit::Audit(PanelEngine& engine, Sink sink) : engine_(engine), sink_(std::move(sink)) {
    engine_.observe(this);
    engine_.set_audit(true);
    declared_.resize(engine_.size());
    for (std::size_t g = 0; g < engine_.size(); ++g) {
        const std::vector<ElementInfo>& elements = engine_.gauge(g).host->elements();
        // Each declared source starts as false, meaning not yet looked up, and audited() turns it
        // true. Token 0 means the source declares no variable, so it gets no entry: tokens {0, 57}
        // in element 2 give the single key (2, 1).
        for (std::size_t e = 0; e < elements.size(); ++e)
            for (std::size_t k = 0; k < elements[e].source_tokens.size(); ++k)
                if (elements[e].source_tokens[k] != 0) declared_[g][{e, static_cast<uint32_t>(k)}] = false;
    }
}

Audit::~Audit() = default;

std::string Audit::gauge_prefix(std::size_t gauge) const {
    // An entry in names_ wins over the engine's name even when it is empty, which gives no prefix
    // at all. Otherwise the trailing space lets callers put the prefix straight before other
    // words.
    const std::string& name = gauge < names_.size() ? names_[gauge] : engine_.name(gauge);
    return name.empty() ? std::string() : name + " ";
}

// The result becomes part of the text by which raise() and the summary recognise a flag as the
// same one, so it must stay the same for a given caller from frame to frame.
std::string Audit::caller_name(std::size_t gauge, Caller by, uint32_t index) const {
    const GaugeHost& host = *engine_.gauge(gauge).host;
    switch (by) {
        case Caller::host: return "the host";
        case Caller::service: return "service " + std::to_string(index) + " (" + service_name(index) + ")";
        case Caller::element: {
            // An index past the element list is still named by its number, without reading the
            // list.
            if (index >= host.elements().size()) return "element " + std::to_string(index);
            const ElementInfo& e = host.elements()[index];
            return "#" + std::to_string(index) + " " + kind_name(e.kind) + " (" + std::to_string(e.x) + "," +
                   std::to_string(e.y) + ")";
        }
        case Caller::area: {
            std::string words = "area " + std::to_string(index);
            if (auto name = host.control_name(index)) words += " " + gaugehost::log_quoted(*name);
            return words;
        }
    }
    return "?";
}

// Finds the record for this caller in the open frame or appends one, so callers stay in order of
// first appearance. The reference points into open_.acts; don't hold it across another act() or a
// close().
AuditAct& Audit::act(std::size_t gauge, Caller by, uint32_t index) {
    for (AuditAct& a : open_.acts)
        if (a.gauge == gauge && a.by == by && a.index == index) return a;
    return open_.acts.emplace_back(AuditAct{.gauge = gauge, .by = by, .index = index});
}

// Within one frame a flag is the same if kind, gauge and what agree. The detail is not compared,
// so the first one is kept; anything that varies between occurrences belongs in detail, not in
// what.
void Audit::raise(AuditFlag flag, std::size_t gauge, std::string what, std::string detail) {
    for (const AuditRaised& r : open_.flags)
        if (r.flag == flag && r.gauge == gauge && r.what == what) return;
    open_.flags.push_back({flag, gauge, std::move(what), std::move(detail)});
}

// Sorts each note into its caller's act, adds to the run's totals, and checks variable tokens
// against the known names and the element's declarations.
void Audit::audited(std::size_t g, std::vector<AuditNote> notes, uint32_t dropped) {
    open_.dropped += dropped;
    summary_.dropped += dropped;
    const GaugeHost& host = *engine_.gauge(g).host;
    for (AuditNote& n : notes) {
        // The reference stays good through the pass, because raise() appends to the flags and not
        // to the acts.
        AuditAct& a = act(g, n.by, n.index);
        auto who = [&] { return caller_name(g, n.by, n.index); };  // named only for a flag
        bool variable = n.what == AuditNote::What::lookup || n.what == AuditNote::What::fill;
        switch (n.what) {
            case AuditNote::What::lookup:
                // The act lists a token once while the total counts every note: three look-ups of
                // token 57 by one caller leave one entry and add 3 to the total.
                add_once(a.lookups, n.id);
                ++summary_.lookups;
                break;
            case AuditNote::What::fill:
                add_once(a.fills, n.id);
                ++summary_.fills;
                break;
            case AuditNote::What::key_event:
                // The list is bounded but the total below is not. close() adds up these lists for
                // its burst check, so it sees only the events kept here.
                if (a.key_events.size() < limits::kKeyEventsPending) a.key_events.push_back({n.id, n.value});
                ++summary_.key_events;
                if (!model::known_key_event(n.id)) raise(AuditFlag::unknown_token, g, "key event " + std::to_string(n.id) + " sent by " + who());
                break;
            case AuditNote::What::sound:
                if (a.sounds.size() < limits::kSoundsPending) a.sounds.emplace_back(n.sound, n.value);
                ++summary_.sounds;
                break;
        }
        // The id of a key event is not a variable token, so it must not reach the checks below.
        if (!variable) continue;
        if (!model::known_variable(n.id))
            raise(AuditFlag::unknown_token, g, "variable " + std::to_string(n.id) + " looked up by " + who());
        // Gauge and token lead the key because audit_summary_text prints neighbouring entries that
        // share both as one line.
        auto key = std::make_tuple(g, n.id, n.by, n.index);
        // The bound stops new keys only. A key already present keeps counting when the map is
        // full, and what finds no room is counted as untallied.
        if (auto it = summary_.used.find(key); it != summary_.used.end()) ++it->second;
        else if (summary_.used.size() < limits::kAuditDistinct) summary_.used.emplace(key, 1);
        else ++summary_.untallied;
        // Through an element's own source record the records say what belongs there.
        if (n.element < 0 || static_cast<std::size_t>(n.element) >= host.elements().size()) continue;
        const ElementInfo& e = host.elements()[static_cast<std::size_t>(n.element)];
        // A slot past the element's list is treated like one that declares nothing.
        uint32_t declared = n.slot < e.source_tokens.size() ? e.source_tokens[n.slot] : 0;
        // If the source declares 57, a look-up of 57 marks it used. A look-up of 60 raises the
        // flag and leaves the entry as it was, so finish() may still report 57 as never looked up.
        if (n.id == declared) {
            declared_[g][{static_cast<std::size_t>(n.element), n.slot}] = true;
        } else {
            raise(AuditFlag::looked_up_undeclared, g,
                  "variable " + token_words(n.id) + " looked up through the source " + std::to_string(n.slot) + " of " +
                      caller_name(g, Caller::element, static_cast<uint32_t>(n.element)) + ", which declares " +
                      (declared == 0 ? std::string("none") : token_words(declared)));
        }
    }
}

// Measured widths are cached, since the same text tends to come back in frame after frame.
int Audit::text_width(const std::string& text, int box_height, int32_t weight) {
    std::string key = text;
    // The zero byte keeps the text apart from the numbers. Without it, text "1" at height 20 and
    // text "12" at height 0 would both give "120/" and share a width.
    key.push_back('\0');
    key += std::to_string(box_height) + "/" + std::to_string(weight);
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    // A full cache is emptied as a whole, which costs only measuring again.
    if (widths_.size() >= limits::kAuditTextWidths) widths_.clear();
    int width = engine_.text().ink_width(text, box_height, weight);
    widths_.emplace(std::move(key), width);
    return width;
}

// Pairs views with elements by index and stops at the shorter list. Hidden or empty strings and
// boxes without a positive width are passed over.
void Audit::views(std::size_t g, const std::vector<ElementView>& views) {
    const panel::LoadedGauge& loaded = engine_.gauge(g);
    const std::vector<ElementInfo>& elements = loaded.host->elements();
    for (std::size_t i = 0; i < views.size() && i < elements.size(); ++i) {
        const ElementInfo& e = elements[i];
        const ElementView& v = views[i];
        if (e.kind != ElementKind::kString || v.hidden() || v.text.empty() || e.box_width <= 0) continue;
        // What shows of the box: the gauge's own pixels end it too, once the gauge is sized.
        int64_t shown = e.box_width;
        // In a gauge 200 wide, a box of 50 at x 180 shows only 20 pixels, so a text of 30 is
        // flagged although it fits the box. A box starting at 210 gives -10, which the message
        // writes as 0. The subtraction is done in 64 bits so that it can't overflow an int.
        if (loaded.width > 0) shown = std::min<int64_t>(shown, int64_t{loaded.width} - e.x);
        int width = text_width(v.text, e.box_height, e.font_weight);
        // The text and its width go into the detail, so a readout that changes every frame remains
        // one flag in the summary.
        if (width > shown)
            raise(AuditFlag::text_overflow, g,
                  caller_name(g, Caller::element, static_cast<uint32_t>(i)) + " writes past its box, of which " +
                      std::to_string(std::max<int64_t>(shown, 0)) + " pixels show",
                  gaugehost::log_quoted(v.text) + " is " + std::to_string(width) + " pixels wide");
    }
}

void Audit::pointer(std::size_t g, const gaugehost::PointerLine& line, const Step* step) {
    // A held button repeats after a frame's draw, for the frame after: it belongs to that one.
    if (step == nullptr && in_frame_) {
        // Closing first makes the press count for the next frame: after the draw of frame 7,
        // record 7 goes to the sink and the click lands in record 8. Clearing in_frame_ keeps
        // frame_ends() from closing a second time.
        close();
        in_frame_ = false;
    }
    // A negative area means no area was hit, and such a line does not make the frame a clicked one
    // for the flood check.
    if (line.area >= 0) {
        open_.clicked = true;
        act(g, Caller::area, static_cast<uint32_t>(line.area));  // named even when its handler sends nothing
    }
}

// Only the first call has an effect: it closes what has gathered so far as a record of its own, so
// that it doesn't mix with the first frame.
void Audit::stepped(const Step&) {
    // What came before the first step is the install's.
    if (installed_) return;
    installed_ = true;
    close();
}

// Only labels the open record. Notes and clicks that came in since the last close are already in
// it and belong to this frame, so nothing may be cleared here.
void Audit::frame_begins(int frame, double tick) {
    open_.frame = frame;
    open_.tick = tick;
    in_frame_ = true;
}

// Does nothing more if pointer() has already closed this frame.
void Audit::frame_ends() {
    if (in_frame_) close();
    in_frame_ = false;
}

// Finishes the open record. The burst and flood flags have to be raised before the tally loop, or
// they would be missing from the summary.
void Audit::close() {
    const bool install = open_.frame == 0;
    std::vector<std::size_t> events(engine_.size());
    // Bursts are judged per gauge, across its callers: one that sent 3 events and another that
    // sent 4 make 7.
    for (const AuditAct& a : open_.acts) events[a.gauge] += a.key_events.size();
    for (std::size_t g = 0; g < engine_.size(); ++g) {
        // Exactly the limit is still allowed. The message names the limit and leaves the actual
        // count to the detail, so bursts of different sizes tally as the same flag.
        if (events[g] > limits::kAuditBurstEvents)
            raise(AuditFlag::burst, g,
                  "more than " + std::to_string(limits::kAuditBurstEvents) + " key events in one frame",
                  std::to_string(events[g]) + " key events");
    }
    // Key events are expected to follow a click, and the install is exempt. raise() drops
    // duplicates, so an event sent three times by one caller is flagged once.
    if (!install && !open_.clicked)
        for (const AuditAct& a : open_.acts)
            for (const KeyEvent& k : a.key_events)
                raise(AuditFlag::flood, a.gauge,
                      "key event " + key_words(k.id) + " sent by " + caller_name(a.gauge, a.by, a.index) +
                          " in a frame with no click");
    if (!install) {
        ++summary_.frames;
        if (open_.clicked) ++summary_.clicked_frames;
    }
    for (const AuditRaised& r : open_.flags) {
        auto key = std::make_tuple(r.flag, r.gauge, r.what);
        // raise() keeps one of each flag per record, so this count is a number of frames and not
        // of occurrences. The frame and detail stay those of the first.
        if (auto it = summary_.flags.find(key); it != summary_.flags.end()) ++it->second.count;
        else if (summary_.flags.size() < limits::kAuditDistinct) summary_.flags.emplace(key, AuditTally{1, open_.frame, r.detail});
        else ++summary_.untallied;
    }
    // The open record is replaced before the sink runs, so the sink gets a finished copy while
    // open_ is already numbered for the next frame.
    AuditFrame done = std::exchange(open_, AuditFrame{});
    open_.frame = done.frame + 1;
    if (sink_) sink_(done);
}

// May be called again: later calls return the same summary without adding anything.
const AuditSummary& Audit::finish() {
    if (finished_) return summary_;
    finished_ = true;
    // An open record with no frame begun, no acts and no flags is not closed, as that would count
    // a frame that never took place.
    if (in_frame_ || !open_.acts.empty() || !open_.flags.empty()) close();
    in_frame_ = false;
    for (std::size_t g = 0; g < engine_.size(); ++g) {
        if (engine_.draws(g) == 0) continue;  // nothing drew: nothing was due to be looked up
        const GaugeHost& host = *engine_.gauge(g).host;
        for (const auto& [where, used] : declared_[g]) {
            if (used) continue;
            const ElementInfo& e = host.elements()[where.first];
            std::string what = "variable " + token_words(e.source_tokens[where.second]) + " declared by the source " +
                               std::to_string(where.second) + " of " +
                               caller_name(g, Caller::element, static_cast<uint32_t>(where.first)) +
                               " was never looked up";
            // This is known only at the end of the run, so it goes straight into the summary: no
            // frame record carries it, and the kAuditDistinct bound is not applied to it.
            summary_.flags.emplace(std::make_tuple(AuditFlag::declared_unused, g, what), AuditTally{1, summary_.frames});
        }
    }
    return summary_;
}

// Holds back the first of a run of equal frames and only moves its end along. If frames 4, 5 and 6
// are equal, they come out as one emit with frame 4 and through 6. A gap in the numbers starts a
// new run.
void AuditRepeats::add(const AuditFrame& frame) {
    if (through_ >= 0 && frame.same_as(first_) && frame.frame == through_ + 1) {
        through_ = frame.frame;
        return;
    }
    flush();
    // An empty frame has already ended the run through flush(), and is not held itself.
    if (frame.acts.empty() && frame.flags.empty() && frame.dropped == 0) return;  // nothing happened
    first_ = frame;
    through_ = frame.frame;
}

// A negative through_ means nothing is held. The last run comes out only through this call, so it
// is needed after the last frame as well.
void AuditRepeats::flush() {
    if (through_ < 0) return;
    emit_(first_, through_);
    through_ = -1;
}

namespace {

std::string act_words(const AuditAct& a) {
    std::vector<std::string> parts;
    auto tokens = [](const char* verb, const std::vector<uint32_t>& list) {
        std::string s = verb;
        for (std::size_t i = 0; i < list.size(); ++i) s += (i ? ", " : " ") + token_words(list[i]);
        return s;
    };
    if (!a.lookups.empty()) parts.push_back(tokens("looks up", a.lookups));
    if (!a.fills.empty()) parts.push_back(tokens("fills", a.fills));
    // The same event sent again at once is one part with its count.
    for (std::size_t i = 0, n; i < a.key_events.size(); i += n) {
        const KeyEvent& k = a.key_events[i];
        for (n = 1; i + n < a.key_events.size() && a.key_events[i + n] == k; ++n) {}
        parts.push_back("key event " + key_words(k.id) + " value " + std::to_string(k.value) +
                        (n > 1 ? " x" + std::to_string(n) : ""));
    }
    for (const auto& [name, flags] : a.sounds)
        parts.push_back("sound " + gaugehost::log_quoted(name) + " flags " + hex32(flags));
    // This happens for an area that was clicked but whose handler sent nothing.
    if (parts.empty()) return "nothing";
    std::string line;
    for (const std::string& p : parts) line += (line.empty() ? "" : "; ") + p;
    return line;
}

std::string tick_words(double tick) {
    // Default stream formatting gives six significant digits and no trailing zeros, so 18.0 is
    // written as 18.
    std::ostringstream s;
    s << tick;
    return s.str();
}

nlohmann::json caller_json(const Audit& audit, std::size_t gauge, Caller by, uint32_t index) {
    return {{"kind", caller_kind(by)}, {"index", index}, {"name", audit.caller_name(gauge, by, index)}};
}

nlohmann::json tokens_json(const std::vector<uint32_t>& list) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::json out = nlohmann::json::array();
    for (uint32_t t : list) {
        // A missing name becomes an empty string, since a null pointer can't be turned into a JSON
        // string.
        const char* name = model::variable_name(t);
        out.push_back({{"token", t}, {"name", name ? name : ""}, {"known", model::known_variable(t)}});
    }
    return out;
}

std::string gauge_label(const Audit& audit, std::size_t gauge) {
    std::string p = audit.gauge_prefix(gauge);
    // Takes off the space that gauge_prefix() puts after the name.
    return p.empty() ? p : p.substr(0, p.size() - 1);
}

}  // namespace

void AuditTable::flush_quiet() {
    if (quiet_from_ < 0) return;
    if (out_ && quiet_from_ == quiet_to_) *out_ << "frame " << quiet_from_ << ": as the frame before\n";
    else if (out_) *out_ << "frames " << quiet_from_ << "-" << quiet_to_ << ": each as the frame before\n";
    quiet_from_ = quiet_to_ = -1;
}

// Returns the lines for one frame, or none if it brought nothing new. It also stores this frame as
// the one to compare with next, so call it exactly once per frame and in order.
std::vector<std::string> AuditTable::block(const AuditFrame& f) {
    std::vector<const AuditAct*> fresh;
    std::size_t same = 0;
    std::map<std::tuple<std::size_t, Caller, uint32_t>, AuditAct> quiet;
    for (const AuditAct& a : f.acts) {
        auto key = std::make_tuple(a.gauge, a.by, a.index);
        // A caller that only looked up or was filled, as in the frame before, is routine.
        bool routine = a.key_events.empty() && a.sounds.empty() && (!a.lookups.empty() || !a.fills.empty());
        // A caller that looks up the same tokens in frames 3 and 4 is printed for 3 and only
        // counted for 4.
        auto it = before_.find(key);
        if (routine && it != before_.end() && it->second == a) ++same;
        else fresh.push_back(&a);
        if (routine) quiet.emplace(key, a);
    }
    // Replaced whole, not merged: a caller that pauses for one frame is printed again when it
    // returns.
    before_ = std::move(quiet);
    // A flag raised again for the same cause as in the frame before is counted, not repeated.
    std::vector<const AuditRaised*> raised;
    std::size_t again = 0;
    for (const AuditRaised& r : f.flags) {
        if (std::find(flags_before_.begin(), flags_before_.end(), r) != flags_before_.end()) ++again;
        else raised.push_back(&r);
    }
    // The pointers in raised go into f.flags, so overwriting the stored flags doesn't disturb
    // them.
    flags_before_ = f.flags;
    std::vector<std::string> lines;
    // With no lines the count of unchanged callers is not shown either; add() puts the frame into
    // the quiet range instead.
    if (fresh.empty() && raised.empty() && f.dropped == 0) return lines;
    lines.push_back(f.frame == 0 ? std::string("install")
                                 : "frame " + std::to_string(f.frame) + " (tick " + tick_words(f.tick) + ")" +
                                       (f.clicked ? ", clicked" : ""));
    for (const AuditAct* a : fresh) {
        std::ostringstream line;
        // The width applies to the next item only, so prefix and caller are joined into one string
        // first. A longer name pushes the words to the right and is not cut.
        line << "  " << std::left << std::setw(34)
             << audit_.gauge_prefix(a->gauge) + audit_.caller_name(a->gauge, a->by, a->index) << " " << act_words(*a);
        lines.push_back(line.str());
    }
    if (same > 0) lines.push_back("  (" + std::to_string(same) + (same == 1 ? " caller" : " callers") + " as in the frame before)");
    if (again > 0) lines.push_back("  (" + std::to_string(again) + (again == 1 ? " flag" : " flags") + " raised as in the frame before)");
    for (const AuditRaised* r : raised)
        lines.push_back("  ! " + std::string(flag_name(r->flag)) + ": " + audit_.gauge_prefix(r->gauge) + r->what +
                        (r->detail.empty() ? "" : ": " + r->detail));
    if (f.dropped > 0)
        lines.push_back("  ! " + std::to_string(f.dropped) + " notes past the bound of " +
                        std::to_string(limits::kAuditNotesPending) + " were not kept");
    return lines;
}

void AuditTable::add(const AuditFrame& f) {
    // Done even without an output stream, because block() also updates the state it compares with.
    std::vector<std::string> lines = block(f);
    if (lines.empty()) {
        if (f.frame == 0) return;  // an install that did nothing
        // Quiet frames 5, 6 and 7 followed by a quiet 9 print "frames 5-7" and open a new range at
        // 9, so a range doesn't claim a frame that wasn't seen.
        if (quiet_from_ >= 0 && f.frame != quiet_to_ + 1) flush_quiet();
        if (quiet_from_ < 0) quiet_from_ = f.frame;
        quiet_to_ = f.frame;
        return;
    }
    // The pending range is older than these lines and must be written before them.
    flush_quiet();
    if (out_)
        for (const std::string& line : lines) *out_ << line << "\n";
}

void AuditTable::finish(const AuditSummary& summary) {
    flush_quiet();
    if (out_) *out_ << audit_summary_text(audit_, summary);
}

std::string audit_summary_text(const Audit& audit, const AuditSummary& s) {
    std::ostringstream out;
    out << "audit: " << s.frames << " frames (" << s.clicked_frames << " with a click), " << s.lookups
        << " look-ups by the modules, " << s.fills << " source fills by the host, " << s.key_events << (s.key_events == 1 ? " key event, " : " key events, ")
        << s.sounds << (s.sounds == 1 ? " sound\n" : " sounds\n");
    out << "who used which variable:\n";
    // Per gauge and token, each caller with its count.
    for (auto it = s.used.begin(); it != s.used.end();) {
        // Copies the key, so gauge and token keep their values while the iterator moves on.
        auto [gauge, token, by, index] = it->first;
        // Left alignment stays set on a stream, so it is switched back; the width ends with the
        // one item.
        out << "  " << audit.gauge_prefix(gauge) << std::left << std::setw(22) << token_words(token) << std::right;
        std::string callers;
        for (; it != s.used.end() && std::get<0>(it->first) == gauge && std::get<1>(it->first) == token; ++it)
            callers += (callers.empty() ? "" : ", ") +
                       audit.caller_name(gauge, std::get<2>(it->first), std::get<3>(it->first)) + " x" +
                       std::to_string(it->second);
        out << " " << callers << "\n";
    }
    if (s.flags.empty()) {
        out << "flags: none\n";
    } else {
        out << "flags (" << s.flags.size() << "):\n";
        for (const auto& [key, tally] : s.flags) {
            auto [flag, gauge, what] = key;
            out << "  " << flag_name(flag) << ": " << audit.gauge_prefix(gauge) << what;
            // For a declaration never looked up, the tally's count and frame don't describe frames
            // in which it happened, so they aren't printed.
            if (flag != AuditFlag::declared_unused)
                out << " (" << tally.count << (tally.count == 1 ? " frame" : " frames") << ", the first "
                    << (tally.first_frame == 0 ? std::string("the install") : "frame " + std::to_string(tally.first_frame))
                    << (tally.first_detail.empty() ? "" : ": " + tally.first_detail) << ")";
            out << "\n";
        }
    }
    if (s.dropped > 0) out << s.dropped << " notes past the bound were not kept\n";
    if (s.untallied > 0) out << s.untallied << " things past the summary's bound of " << limits::kAuditDistinct << " were only counted\n";
    return out.str();
}

// Takes a frame and the last number it stands for, the same pair that AuditRepeats emits.
std::string audit_frame_json(const Audit& audit, const AuditFrame& f, int through) {
    nlohmann::json acts = nlohmann::json::array();
    for (const AuditAct& a : f.acts) {
        nlohmann::json keys = nlohmann::json::array(), sounds = nlohmann::json::array();
        for (const KeyEvent& k : a.key_events) {
            const char* name = model::key_event_name(k.id);
            keys.push_back({{"id", k.id}, {"name", name ? name : ""}, {"known", model::known_key_event(k.id)}, {"value", k.value}});
        }
        for (const auto& [name, flags] : a.sounds) sounds.push_back({{"name", printable(name)}, {"flags", flags}});
        acts.push_back({{"gauge", a.gauge},
                        {"gauge_line", gauge_label(audit, a.gauge)},
                        {"caller", caller_json(audit, a.gauge, a.by, a.index)},
                        {"lookups", tokens_json(a.lookups)},
                        {"fills", tokens_json(a.fills)},
                        {"key_events", keys},
                        {"sounds", sounds}});
    }
    nlohmann::json flags = nlohmann::json::array();
    for (const AuditRaised& r : f.flags)
        flags.push_back({{"flag", flag_name(r.flag)}, {"gauge", r.gauge}, {"gauge_line", gauge_label(audit, r.gauge)},
                         {"what", r.what}, {"detail", r.detail}});
    // A through below the frame's own number is raised to it: frame 12 with -1 is written as 12 to
    // 12.
    nlohmann::json j = {{"frame", f.frame}, {"through", std::max(through, f.frame)}, {"tick", f.tick},
                        {"clicked", f.clicked}, {"acts", acts}, {"flags", flags}, {"dropped", f.dropped}};
    // By default dump() throws on a string that is not valid UTF-8, so text put into the record
    // must be valid by this point.
    return j.dump();
}

std::string audit_summary_json(const Audit& audit, const AuditSummary& s) {
    nlohmann::json names = nlohmann::json::array();
    // Lists the flag kinds whether or not they were raised, so a reader can tell a kind that was
    // checked from one it doesn't know.
    for (AuditFlag f : kAuditFlags) names.push_back(flag_name(f));
    nlohmann::json used = nlohmann::json::array();
    for (const auto& [key, count] : s.used) {
        auto [gauge, token, by, index] = key;
        const char* name = model::variable_name(token);
        used.push_back({{"gauge", gauge}, {"token", token}, {"name", name ? name : ""},
                        {"caller", caller_json(audit, gauge, by, index)}, {"count", count}});
    }
    nlohmann::json flags = nlohmann::json::array();
    for (const auto& [key, tally] : s.flags) {
        auto [flag, gauge, what] = key;
        flags.push_back({{"flag", flag_name(flag)}, {"gauge", gauge}, {"gauge_line", gauge_label(audit, gauge)},
                         {"what", what}, {"count", tally.count}, {"first_frame", tally.first_frame},
                         {"first_detail", tally.first_detail}});
    }
    nlohmann::json j = {{"frames", s.frames},         {"clicked_frames", s.clicked_frames}, {"lookups", s.lookups},
                        {"fills", s.fills},           {"key_events", s.key_events},         {"sounds", s.sounds},
                        {"dropped", s.dropped},       {"untallied", s.untallied},           {"flag_names", names},
                        {"flags", flags},             {"used", used}};
    return j.dump();
}

}  // namespace host::engine
