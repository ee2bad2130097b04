// What the pages of a live session wait for: a count of every change, the model's ticks as of
// the last one, and the pictures handed over so far. Under a lock of its own, so that waiting
// for news and taking a finished picture never wait for a tick in progress; taken after the
// session's lock, never before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host::serve {

struct SessionNews {
    mutable std::mutex mutex;
    mutable std::condition_variable heard;
    uint64_t changes = 0;      // every change so far: the version pages wait on
    uint64_t ticks = 0;        // the model's ticks as of the last change
    uint64_t handed_over = 0;  // pictures handed over so far
    bool closed = false;

    // Something changed; `ticks` as the model stands now.
    void changed(uint64_t now_ticks) {
        {
            std::lock_guard lock(mutex);
            ++changes;
            ticks = now_ticks;
        }
        heard.notify_all();
    }

    // The server stops: every wait ends now, not at its timeout.
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        heard.notify_all();
    }

    // Counts every change (tick, input); waits until it passes `seen`, the timeout ends or the
    // server stops.
    uint64_t wait_change(uint64_t seen, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex);
        heard.wait_for(lock, timeout, [&] { return changes != seen || closed; });
        return changes;
    }
    uint64_t version() const {
        std::lock_guard lock(mutex);
        return changes;
    }
    // Waits until the tick passes `seen`, a picture is handed over beyond `seen_pictures`, or
    // the deadline comes.
    void wait_tick(uint64_t seen, uint64_t seen_pictures, std::chrono::steady_clock::time_point deadline) const {
        std::unique_lock lock(mutex);
        heard.wait_until(lock, deadline, [&] { return ticks != seen || handed_over != seen_pictures || closed; });
    }
};

}  // namespace host::serve
