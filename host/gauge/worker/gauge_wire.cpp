#include "host/gauge/worker/gauge_wire.h"

#include <concepts>
#include <type_traits>
#include <utility>

namespace host::worker {
namespace {

// Each field of a record once, for writing and reading alike.
template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, ElementInfo>
void each_field(T& e, F& f) {
    f(e.address), f(e.kind), f(e.bitmap_id), f(e.x), f(e.y), f(e.gauge), f(e.failures), f(e.declared_flags);
    f(e.flags_address), f(e.source_tokens), f(e.source_vars), f(e.box_width), f(e.box_height);
    f(e.text_colour), f(e.background_colour), f(e.highlight_colour), f(e.font), f(e.font_weight), f(e.charset);
    f(e.format_flags), f(e.text_buffer), f(e.text_capacity), f(e.x_scale), f(e.y_scale), f(e.switch_type);
    f(e.image_count), f(e.callbacks);
}

template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, MouseArea>
void each_field(T& a, F& f) {
    f(a.kind), f(a.x), f(a.y), f(a.width), f(a.height), f(a.cursor), f(a.help_id), f(a.flags), f(a.event_id);
    f(a.handler), f(a.extra);
}

template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, GaugeRecords>
void each_field(T& r, F& f) {
    f(r.module_id), f(r.module_version), f(r.gauge), f(r.header_version), f(r.default_size_mm), f(r.gauge_name);
    f(r.header_other_words), f(r.elements), f(r.mouse_list);
}

template <class T, class F>
    requires std::same_as<std::remove_const_t<T>, ElementView>
void each_field(T& v, F& f) {
    f(v.result), f(v.y_result), f(v.text), f(v.image_flags);
}

struct Writer {
    Message& m;
    void operator()(uint32_t v) { m.u32(v); }
    void operator()(int32_t v) { m.u32(static_cast<uint32_t>(v)); }
    void operator()(uint64_t v) { m.u64(v); }
    void operator()(double v) { m.f64(v); }
    void operator()(ElementKind v) { m.u32(static_cast<uint32_t>(v)); }
    void operator()(const std::string& v) { m.text(v); }
    template <class T>
    void operator()(const std::vector<T>& list) {
        m.u32(static_cast<uint32_t>(list.size()));
        for (const T& item : list) (*this)(item);
    }
    template <class T>
        requires(std::same_as<T, ElementInfo> || std::same_as<T, MouseArea> || std::same_as<T, GaugeRecords> ||
                 std::same_as<T, ElementView>)
    void operator()(const T& record) {
        each_field(record, *this);
    }
};

struct Reader {
    Message& m;
    void operator()(uint32_t& v) { v = m.take_u32(); }
    void operator()(int32_t& v) { v = static_cast<int32_t>(m.take_u32()); }
    void operator()(uint64_t& v) { v = m.take_u64(); }
    void operator()(double& v) { v = m.take_f64(); }
    void operator()(ElementKind& v) { v = static_cast<ElementKind>(m.take_u32()); }
    void operator()(std::string& v) { v = m.take_text(); }
    template <class T>
    void operator()(std::vector<T>& list) {
        list.clear();
        for (std::size_t n = m.take_count(); n > 0; --n) (*this)(list.emplace_back());
    }
    template <class T>
        requires(std::same_as<T, ElementInfo> || std::same_as<T, MouseArea> || std::same_as<T, GaugeRecords> ||
                 std::same_as<T, ElementView>)
    void operator()(T& record) {
        each_field(record, *this);
    }
};

}  // namespace

void put_records(Message& m, const GaugeRecords& records) { Writer{m}(records); }

GaugeRecords take_records(Message& m) {
    GaugeRecords records;
    Reader{m}(records);
    return records;
}

void put_views(Message& m, const std::vector<ElementView>& views) { Writer{m}(views); }

std::vector<ElementView> take_views(Message& m) {
    std::vector<ElementView> views;
    Reader{m}(views);
    return views;
}

void put_outbox(Message& m, Outbox& outbox) {
    std::vector<KeyEvent> keys = outbox.take_key_events();
    m.u32(static_cast<uint32_t>(keys.size()));
    for (const KeyEvent& k : keys) m.u32(k.id).u32(k.value);
    std::vector<SoundRequest> sounds = outbox.take_sounds();
    m.u32(static_cast<uint32_t>(sounds.size()));
    for (const SoundRequest& s : sounds) m.text(s.sound).u64(s.module).u32(s.flags);
    std::vector<uint32_t> lookups = outbox.take_lookups();
    m.u32(static_cast<uint32_t>(lookups.size()));
    for (uint32_t token : lookups) m.u32(token);
}

Outbox take_outbox(Message& m) {
    Outbox outbox;
    for (std::size_t n = m.take_count(8); n > 0; --n) {
        uint32_t id = m.take_u32();
        outbox.key_event({id, m.take_u32()});
    }
    for (std::size_t n = m.take_count(20); n > 0; --n) {
        SoundRequest s;
        s.sound = m.take_text();
        s.module = m.take_u64();
        s.flags = m.take_u32();
        outbox.sound(std::move(s));
    }
    for (std::size_t n = m.take_count(4); n > 0; --n) outbox.lookup(m.take_u32());
    return outbox;
}

void put_changes(Message& m, const VariableChanges& changes) {
    m.u32(static_cast<uint32_t>(changes.size()));
    for (auto [token, bits] : changes) m.u32(token).u64(bits);
}

VariableChanges take_changes(Message& m) {
    VariableChanges changes;
    for (std::size_t n = m.take_count(12); n > 0; --n) {
        uint32_t token = m.take_u32();
        changes[token] = m.take_u64();
    }
    return changes;
}

}  // namespace host::worker
