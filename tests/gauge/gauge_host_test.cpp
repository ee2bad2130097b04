// What a gauge host keeps between two takes: key events, sounds and look-ups each up to its
// bound in host/limits.h, in order, the rest dropped; a sound's name cut to its bound.
#include <gtest/gtest.h>

#include <functional>

#include "host/gauge/gauge_host.h"
#include "host/limits.h"

namespace {

using host::Outbox;

struct Pending {
    const char* name;
    std::size_t bound;
    std::function<void(Outbox&, std::size_t)> add;   // the i-th of its kind
    std::function<std::size_t(Outbox&)> taken;       // and checks each is the i-th, in order
};

void PrintTo(const Pending& p, std::ostream* out) { *out << p.name; }

class OutboxBounds : public ::testing::TestWithParam<Pending> {};

TEST_P(OutboxBounds, KeepTheFirstUpToTheBoundEachTake) {
    const Pending& p = GetParam();
    for (std::size_t count : {p.bound - 1, p.bound, p.bound + 1}) {
        SCOPED_TRACE(count);
        Outbox box;
        for (std::size_t i = 0; i < count; ++i) p.add(box, i);
        EXPECT_EQ(p.taken(box), std::min(count, p.bound));
        EXPECT_TRUE(box.empty()) << "a take empties it";
        // Appended from another outbox (the worker's), within the same bound.
        Outbox worker, host;
        for (std::size_t i = 0; i < count; ++i) p.add(worker, i);
        host.append(std::move(worker));
        EXPECT_EQ(p.taken(host), std::min(count, p.bound));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutboxBounds, ::testing::Values(
    Pending{"KeyEvents", host::limits::kKeyEventsPending,
            [](Outbox& b, std::size_t i) { b.key_event({.id = static_cast<uint32_t>(i), .value = 7}); },
            [](Outbox& b) {
                auto events = b.take_key_events();
                for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].id, i);
                return events.size();
            }},
    Pending{"Sounds", host::limits::kSoundsPending,
            [](Outbox& b, std::size_t i) { b.sound({.sound = "s" + std::to_string(i), .flags = 1}); },
            [](Outbox& b) {
                auto sounds = b.take_sounds();
                for (std::size_t i = 0; i < sounds.size(); ++i) EXPECT_EQ(sounds[i].sound, "s" + std::to_string(i));
                return sounds.size();
            }},
    Pending{"Lookups", host::limits::kLookupsPending,
            [](Outbox& b, std::size_t i) { b.lookup(static_cast<uint32_t>(i)); },
            [](Outbox& b) {
                auto tokens = b.take_lookups();
                for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i], i);
                return tokens.size();
            }},
    // Audit notes past the bound are counted, so that the audit can say how many it lost.
    Pending{"AuditNotes", host::limits::kAuditNotesPending,
            [](Outbox& b, std::size_t i) { b.note({.id = static_cast<uint32_t>(i)}); },
            [](Outbox& b) {
                auto notes = b.take_audit();
                for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].id, i);
                b.take_audit_dropped();
                return notes.size();
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Outbox, AuditNotesPastTheBoundAreCountedAcrossAnAppend) {
    Outbox worker, host;
    for (std::size_t i = 0; i < host::limits::kAuditNotesPending + 5; ++i) worker.note({.id = 1});
    host.note({.id = 2});
    host.append(std::move(worker));
    EXPECT_EQ(host.take_audit().size(), host::limits::kAuditNotesPending);
    EXPECT_EQ(host.take_audit_dropped(), 6u) << "five the worker dropped, and one the host's own note pushed out";
    EXPECT_EQ(host.take_audit_dropped(), 0u) << "a take empties the count";
    EXPECT_TRUE(host.empty());
}

TEST(Outbox, ASoundNameIsCutAtItsBound) {
    const std::size_t n = host::limits::kSoundNameBytes;
    for (std::size_t size : {n - 1, n, n + 1}) {
        Outbox box;
        box.sound({.sound = std::string(size, 'w')});
        EXPECT_EQ(box.take_sounds().at(0).sound, std::string(std::min(size, n), 'w'));
    }
}

}  // namespace
