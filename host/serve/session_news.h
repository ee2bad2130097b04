// What the pages of a live session wait for: a count of every change, the model's ticks as of
// the last one, and the pictures handed over so far. Under a lock of its own, so that waiting
// for news and taking a finished picture never wait for a tick in progress; taken after the
// session's lock, never before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host::serve {

struct SessionNews {
    mutable std::mutex mutex;
    mutable std::condition_variable heard;
    uint64_t version = 0;
    uint64_t ticks = 0;        // the model's ticks as of the last change
    uint64_t handed_over = 0;  // pictures handed over so far

    // Something changed; `ticks` as the model stands now.
    void changed(uint64_t now_ticks) {
        {
            std::lock_guard lock(mutex);
            ++version;
            ticks = now_ticks;
        }
        heard.notify_all();
    }
};

}  // namespace host::serve
