// The panel host's side of one gauge, as whole operations: load its records, keep the
// variable store, run service codes, draw the element chain, dispatch clicks and holds, give
// its bitmaps. Each operation returns whole results; what the module sent the panel during it
// (key events, sounds, variable look-ups) waits in the outbox until taken. Two implementations:
// InProcessGaugeHost drives a module runtime in this process (a native build, or the emulator
// where its exact cost is wanted); host/gauge/worker/worker_gauge_host.h runs the same host in
// a worker process, one message each way per operation. The operations are declared once, in
// host/gauge/gauge_operations.def.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/module/module_runtime.h"
#include "frame/host_records.h"

namespace host {

// The element kinds as the records number them.
using ElementKind = frame::ElementKind;

// "static image", "string", "slider", "icon": how listings and logs name a kind.
const char* kind_name(ElementKind kind);

struct ElementInfo {
    Addr address = 0;
    ElementKind kind = ElementKind::kStaticImage;
    int32_t bitmap_id = 0;
    int32_t x = 0, y = 0;
    Addr gauge = 0;
    Addr failures = 0;
    uint32_t declared_flags = 0;  // image flags as found at load
    Addr flags_address = 0;               // where the image flags word lives
    std::vector<uint32_t> source_tokens;  // string: 3, slider: x and y, icon: 1
    std::vector<Addr> source_vars;        // the host variable record of each source
    // string
    int32_t box_width = 0, box_height = 0;
    uint32_t text_colour = 0, background_colour = 0, highlight_colour = 0;
    std::string font;
    int32_t font_weight = 0;
    uint32_t charset = 0, format_flags = 0;
    Addr text_buffer = 0;
    uint32_t text_capacity = 0;
    // slider
    double x_scale = 0, y_scale = 0;
    // icon
    uint32_t switch_type = 0, image_count = 0;
    // string and icon: callbacks[0]; slider: x and y
    std::vector<Addr> callbacks;
    bool operator==(const ElementInfo&) const = default;
};

struct MouseArea {
    uint32_t kind = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t cursor = 0;
    uint32_t help_id = 0, flags = 0, event_id = 0;
    Addr handler = 0, extra = 0;
    bool contains(int32_t px, int32_t py) const {
        // 64-bit: the module's own coordinates may lie anywhere in the 32-bit range.
        return kind == frame::kMouseChild && px >= x && py >= y && int64_t{px} - x < width &&
               int64_t{py} - y < height;
    }
    bool repeats() const { return (flags & frame::kRepeatBit) != 0; }
    bool operator==(const MouseArea&) const = default;
};

// The module's records as found at load.
struct GaugeRecords {
    uint32_t module_id = 0, module_version = 0;
    Addr gauge = 0;
    uint32_t header_version = 0, default_size_mm = 0;
    std::string gauge_name;
    std::vector<uint32_t> header_other_words;  // user data, parameters, usage
    std::vector<ElementInfo> elements;         // drawing order
    std::vector<MouseArea> mouse_list;         // parent .. end
    bool operator==(const GaugeRecords&) const = default;
};

// What one element showed in a draw.
struct ElementView {
    double result = 0;    // string and icon callback result; slider x result
    double y_result = 0;  // slider y result
    std::string text;     // string elements
    uint32_t image_flags = 0;
    bool hidden() const { return (image_flags & frame::kHiddenBit) != 0; }
    bool operator==(const ElementView&) const = default;
};

struct KeyEvent {
    uint32_t id = 0;
    uint32_t value = 0;
    bool operator==(const KeyEvent&) const = default;
};

// Which of the module's functions was running when it called the host: the host knows, since
// it made the call. `index` is the service code, the element's or the mouse area's index.
enum class Caller : uint32_t { host, service, element, area };

// One thing a module did through the host, and who did it: kept only while auditing is on.
struct AuditNote {
    enum class What : uint32_t {
        lookup,     // the module called the look-up service
        fill,       // the host filled an element's source variable before its callbacks
        key_event,  // `value` the event's value
        sound,      // `value` the flags, `sound` the name
    };
    What what = What::lookup;
    Caller by = Caller::host;
    uint32_t index = 0;
    uint32_t id = 0;  // token or key event id
    uint32_t value = 0;
    uint64_t bits = 0;  // a look-up's or fill's value as given, raw
    // A look-up's record, when it is an element's source variable: that element and slot.
    int32_t element = -1;
    uint32_t slot = 0;
    std::string sound;
    bool operator==(const AuditNote&) const = default;
};

// What the module sent the panel since the last take, each list bounded (host/limits.h): a
// module may send in an endless loop.
class Outbox {
public:
    void key_event(KeyEvent event);
    void sound(SoundRequest request);  // the name cut to limits::kSoundNameBytes
    void lookup(uint32_t token);
    // Another outbox's contents after this one's, within the same bounds.
    void append(Outbox other);

    std::vector<KeyEvent> take_key_events() { return std::exchange(key_events_, {}); }
    std::vector<SoundRequest> take_sounds() { return std::exchange(sounds_, {}); }
    std::vector<uint32_t> take_lookups() { return std::exchange(lookups_, {}); }
    bool empty() const { return key_events_.empty() && sounds_.empty() && lookups_.empty() && audit_.empty(); }

    // The first limits::kAuditNotesPending notes; the rest only counted.
    void note(AuditNote note);
    void noted_beyond(uint32_t count) { audit_dropped_ += count; }
    std::vector<AuditNote> take_audit() { return std::exchange(audit_, {}); }
    uint32_t take_audit_dropped() { return std::exchange(audit_dropped_, 0); }

private:
    std::vector<KeyEvent> key_events_;
    std::vector<SoundRequest> sounds_;
    std::vector<uint32_t> lookups_;
    std::vector<AuditNote> audit_;
    uint32_t audit_dropped_ = 0;
};

// The host variables by token, each a raw 64-bit value: a double, or a BCD word in the low half.
class VariableStore {
public:
    // False when the token already held these bits.
    bool set(uint32_t token, uint64_t bits);
    uint64_t bits(uint32_t token) const;  // unknown tokens read 0
    double value(uint32_t token) const;

private:
    std::map<uint32_t, uint64_t> bits_;
};

uint64_t var_bits(double value);

struct GaugeHostOptions {
    uint32_t text_capacity = 64;   // bytes, terminator included; 0 is a buffer with no room
    std::size_t guard_bytes = 16;  // before and after the text, checked after every string callback
};

class GaugeHost {
public:
    virtual ~GaugeHost() = default;
    GaugeHost(const GaugeHost&) = delete;
    GaugeHost& operator=(const GaugeHost&) = delete;

    virtual std::string describe() const = 0;  // e.g. "emulated Brevanolis.gau"

    const GaugeRecords& records() const { return records_; }
    uint32_t module_id() const { return records_.module_id; }
    uint32_t module_version() const { return records_.module_version; }
    Addr gauge_address() const { return records_.gauge; }
    uint32_t header_version() const { return records_.header_version; }
    uint32_t default_size_mm() const { return records_.default_size_mm; }
    const std::string& gauge_name() const { return records_.gauge_name; }
    std::vector<uint32_t> gauge_header_other_words() const { return records_.header_other_words; }
    const std::vector<ElementInfo>& elements() const { return records_.elements; }
    const std::vector<MouseArea>& mouse_list() const { return records_.mouse_list; }

    // Variable store; unknown tokens read 0.0. What the module reads from the next operation on.
    virtual void set_var(uint32_t token, double value) = 0;
    virtual void set_bcd(uint32_t token, uint32_t word) = 0;  // low half the word, high half 0
    virtual double var(uint32_t token) const = 0;

    // The gauge operations, each one line of gauge_operations.def.
#define GAUGE_OP_CALL(name, result, parameters, arguments) virtual result name parameters = 0;
#define GAUGE_OP_QUERY(name, result, parameters, arguments) virtual result name parameters const = 0;
#include "host/gauge/gauge_operations.def"

    // A frame or a redraw split in two, so that several gauges draw at once: begin_draw starts
    // it and never throws, finish_draw gives its views or throws its failure, and takes its
    // outbox. One pass out at a time. This host runs it in begin_draw; a worker's host sends it
    // there and returns, so the worker draws while the panel begins the other gauges.
    enum class Pass { frame, redraw };
    virtual void begin_draw(Pass pass);
    virtual std::vector<ElementView> finish_draw();

    std::vector<KeyEvent> take_key_events() { return outbox_.take_key_events(); }
    // At most limits::kSoundsPending since the last take, names cut to limits::kSoundNameBytes.
    std::vector<SoundRequest> take_sounds() { return outbox_.take_sounds(); }
    // Tokens passed to lookup_var, in order; the first limits::kLookupsPending since the last take.
    std::vector<uint32_t> take_lookups() { return outbox_.take_lookups(); }
    // Who did what since the last take (set_audit(1) first), and how many notes were past the bound.
    std::vector<AuditNote> take_audit() { return outbox_.take_audit(); }
    uint32_t take_audit_dropped() { return outbox_.take_audit_dropped(); }

    // What mouse area `area` does, in words ("Power on/off"): the names load_gauge read beside
    // the module, else the build's own table for a gauge of this name (control_names.h).
    std::optional<std::string> control_name(std::size_t area) const;
    // Index for index with mouse_list(); nullopt for an area without a name.
    void set_control_names(std::vector<std::optional<std::string>> names) { control_names_ = std::move(names); }

protected:
    GaugeHost() = default;

    GaugeRecords records_;
    Outbox outbox_;

private:
    std::optional<std::vector<std::optional<std::string>>> control_names_;
    std::vector<ElementView> drawn_;
    std::exception_ptr draw_failure_;
};

}  // namespace host
