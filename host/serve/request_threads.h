// The server's request threads: made as requests need them, up to a bound, and the one that
// went idle last takes the next request. A server that never saw more than a few requests at
// once has only a few threads, and only their stacks and malloc caches in memory, however long
// it runs; a burst adds threads up to the bound, and the quiet that follows uses the same few.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host::serve {

class RequestThreads : public httplib::TaskQueue {
public:
    explicit RequestThreads(std::size_t most) : most_(most) {}
    ~RequestThreads() override;

    // Runs `fn` on an idle thread, a new one while there are fewer than `most`, or else as soon
    // as a thread is free.
    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then ends every thread.
    void shutdown() override;

    // Threads made so far.
    std::size_t threads() const;

private:
    struct Idle {
        std::condition_variable wake;
        bool woken = false;
    };
    void work();

    const std::size_t most_;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::vector<Idle*> idle_;  // the last one idle at the back
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace host::serve
