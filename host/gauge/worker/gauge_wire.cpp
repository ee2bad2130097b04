#include "host/gauge/worker/gauge_wire.h"

#include <utility>

namespace host::worker {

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
