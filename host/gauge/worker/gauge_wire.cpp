/*
 * Outboxes and variable changes are packed into a message and unpacked again, each list as a
 * 32-bit count followed by its items. Nothing on the wire marks a field, so the put and take of a
 * pair must keep the same fields in the same order. The readers give take_count a size no item
 * falls below, so an impossible count throws before its loop starts.
 */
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
    std::vector<AuditNote> notes = outbox.take_audit();
    // The number of dropped notes goes ahead of the notes' own count, and take_outbox reads it
    // before it enters its loop.
    m.u32(outbox.take_audit_dropped()).u32(static_cast<uint32_t>(notes.size()));
    for (const AuditNote& n : notes) {
        m.u32(static_cast<uint32_t>(n.what)).u32(static_cast<uint32_t>(n.by)).u32(n.index).u32(n.id).u32(n.value);
        m.u64(n.bits).u32(static_cast<uint32_t>(n.element)).u32(n.slot).text(n.sound);
    }
}

Outbox take_outbox(Message& m) {
    Outbox outbox;
    for (std::size_t n = m.take_count(8); n > 0; --n) {
        uint32_t id = m.take_u32();
        outbox.key_event({id, m.take_u32()});
    }
    // 20 is a request with an empty name: 8 for the text's length, 8 for the module, 4 for the
    // flags.
    for (std::size_t n = m.take_count(20); n > 0; --n) {
        SoundRequest s;
        s.sound = m.take_text();
        s.module = m.take_u64();
        s.flags = m.take_u32();
        outbox.sound(std::move(s));
    }
    for (std::size_t n = m.take_count(4); n > 0; --n) outbox.lookup(m.take_u32());
    outbox.noted_beyond(m.take_u32());
    // A worker's words are not believed: kinds it cannot have sent break the answer.
    for (std::size_t n = m.take_count(40); n > 0; --n) {
        AuditNote note;
        uint32_t what = m.take_u32(), by = m.take_u32();
        // These are the highest values accepted: an enumerator added after either would be refused
        // until its bound moves too.
        if (what > static_cast<uint32_t>(AuditNote::What::sound) || by > static_cast<uint32_t>(Caller::area))
            throw HostError("the worker sent an audit note of kind " + std::to_string(what) + " by " + std::to_string(by));
        note.what = static_cast<AuditNote::What>(what);
        note.by = static_cast<Caller>(by);
        note.index = m.take_u32();
        note.id = m.take_u32();
        note.value = m.take_u32();
        note.bits = m.take_u64();
        // Sent as unsigned and cast back, so a negative value survives: -1 travels as 0xFFFFFFFF.
        note.element = static_cast<int32_t>(m.take_u32());
        note.slot = m.take_u32();
        note.sound = m.take_text();
        outbox.note(std::move(note));
    }
    return outbox;
}

void put_changes(Message& m, const VariableChanges& changes) {
    m.u32(static_cast<uint32_t>(changes.size()));
    for (auto [token, bits] : changes) m.u32(token).u64(bits);
}

VariableChanges take_changes(Message& m) {
    VariableChanges changes;
    // An entry takes 12 bytes, 4 of token and 8 of bits. If a token came twice, the later value
    // would stand.
    for (std::size_t n = m.take_count(12); n > 0; --n) {
        uint32_t token = m.take_u32();
        changes[token] = m.take_u64();
    }
    return changes;
}

}  // namespace host::worker
