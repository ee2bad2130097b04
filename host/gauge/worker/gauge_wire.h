// How the gauge host's values cross the worker's socket: each record, view and outbox field
// in one fixed order, written and read by the same field lists. An operation's arguments and
// result (host/gauge/gauge_operations.def) go through the same `put` and `take`.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/gauge/worker/channel.h"

namespace host::worker {

// Each field of a record once, for writing and reading alike.
template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, ElementInfo>
void each_field(T& e, F& f) {
    // The comma operator runs these from left to right, so this order is the wire format. A field
    // left out here is neither sent nor read, and the receiver keeps its default.
    f(e.address), f(e.kind), f(e.bitmap_id), f(e.x), f(e.y), f(e.gauge), f(e.failures), f(e.declared_flags);
    f(e.flags_address), f(e.source_tokens), f(e.source_vars), f(e.box_width), f(e.box_height);
    f(e.text_colour), f(e.background_colour), f(e.highlight_colour), f(e.font), f(e.font_weight), f(e.charset);
    f(e.format_flags), f(e.text_buffer), f(e.text_capacity), f(e.x_scale), f(e.y_scale), f(e.switch_type);
    f(e.image_count), f(e.callbacks);
}

// The constraint ignores const, so one list serves the writer, which passes a const record, and
// the reader, which passes one to fill.
template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, MouseArea>
void each_field(T& a, F& f) {
    f(a.kind), f(a.x), f(a.y), f(a.width), f(a.height), f(a.cursor), f(a.help_id), f(a.flags), f(a.event_id);
    f(a.handler), f(a.extra);
}

template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, GaugeRecords>
void each_field(T& r, F& f) {
    // A member that is itself a list of records goes through f's list overload and from there back
    // into each_field.
    f(r.module_id), f(r.module_version), f(r.gauge), f(r.header_version), f(r.default_size_mm), f(r.gauge_name);
    f(r.header_other_words), f(r.elements), f(r.mouse_list);
}

template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, ElementView>
void each_field(T& v, F& f) {
    f(v.result), f(v.y_result), f(v.text), f(v.image_flags);
}

template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, Bitmap>
void each_field(T& b, F& f) {
    f(b.id), f(b.dib);
}

// Keeps the record overloads of Writer and Reader to these types. Another record type needs both
// an entry here and its own each_field, or passing it does not compile.
template <class T>
concept WireRecord = std::same_as<T, ElementInfo> || std::same_as<T, MouseArea> || std::same_as<T, GaugeRecords> ||
                     std::same_as<T, ElementView> || std::same_as<T, Bitmap>;

// Overload resolution on a field's type picks its encoding, so changing the type of a record's
// field can change the wire format as well. Each overload needs its counterpart in Reader.
struct Writer {
    Message& m;
    void operator()(uint32_t v) { m.u32(v); }
    void operator()(int32_t v) { m.u32(static_cast<uint32_t>(v)); }
    void operator()(uint64_t v) { m.u64(v); }
    void operator()(double v) { m.f64(v); }
    void operator()(ElementKind v) { m.u32(static_cast<uint32_t>(v)); }
    void operator()(const std::string& v) { m.text(v); }
    // As a non-template this wins over the list below for byte vectors: they go as a 64-bit length
    // and one block, not as a 32-bit count and single items.
    void operator()(const std::vector<uint8_t>& v) { m.bytes(v.data(), v.size()); }
    template <class T>
    void operator()(const std::vector<T>& list) {
        // Three uint32_t values make 16 bytes: the count, then 4 for each.
        m.u32(static_cast<uint32_t>(list.size()));
        for (const T& item : list) (*this)(item);
    }
    template <class T>
    void operator()(const std::optional<T>& value) {
        // The flag takes four bytes, so an empty optional<uint32_t> occupies 4 bytes and a filled
        // one 8.
        m.u32(value ? 1 : 0);
        if (value) (*this)(*value);
    }
    template <WireRecord T>
    void operator()(const T& record) {
        each_field(record, *this);
    }
};

// Reads in the order written; a short or broken message throws HostError.
struct Reader {
    Message& m;
    void operator()(uint32_t& v) { v = m.take_u32(); }
    void operator()(int32_t& v) { v = static_cast<int32_t>(m.take_u32()); }
    void operator()(uint64_t& v) { v = m.take_u64(); }
    void operator()(double& v) { v = m.take_f64(); }
    void operator()(ElementKind& v) { v = static_cast<ElementKind>(m.take_u32()); }
    void operator()(std::string& v) { v = m.take_text(); }
    void operator()(std::vector<uint8_t>& v) { v = m.take_bytes(); }
    template <class T>
    void operator()(std::vector<T>& list) {
        // Whatever the list held is dropped first, so reading into a used one does not append.
        list.clear();
        // With no item size known, the count is held to the bytes left, one per item at the least.
        // Each new item is filled in place before the next one can move the storage.
        for (std::size_t n = m.take_count(); n > 0; --n) (*this)(list.emplace_back());
    }
    template <class T>
    void operator()(std::optional<T>& value) {
        value.reset();
        // Any flag but zero means that a value follows.
        if (m.take_u32() != 0) (*this)(value.emplace());
    }
    template <WireRecord T>
    void operator()(T& record) {
        each_field(record, *this);
    }
};

template <class T> void put(Message& m, const T& value) { Writer{m}(value); }
// The caller names T, which must be the type that was put: the message carries no types to check
// it against. The value starts out value-initialised, then Reader fills it.
template <class T> T take(Message& m) {
    T value{};
    Reader{m}(value);
    return value;
}

// Empties `outbox` into the message.
void put_outbox(Message& m, Outbox& outbox);
// Throws HostError when the message is short or an audit note's kind or caller is out of range.
Outbox take_outbox(Message& m);

// Variable values set since the last operation, raw bits by token.
using VariableChanges = std::map<uint32_t, uint64_t>;
// Entries go out in ascending token order, as the map holds them, and `changes` is left as it was.
void put_changes(Message& m, const VariableChanges& changes);
VariableChanges take_changes(Message& m);

}  // namespace host::worker
