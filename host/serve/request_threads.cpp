#include "host/serve/request_threads.h"

namespace host::serve {

RequestThreads::~RequestThreads() { shutdown(); }

void RequestThreads::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (stopping_) {  // no thread is left to take it: the connection still gets its answer
        lock.unlock();
        fn();
        return;
    }
    jobs_.push_back(std::move(fn));
    if (!idle_.empty()) {
        Idle* last = idle_.back();
        idle_.pop_back();
        last->woken = true;
        last->wake.notify_one();
    } else if (threads_.size() < most_) {
        threads_.emplace_back([this] { work(); });
    }
}

void RequestThreads::work() {
    Idle me;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!jobs_.empty()) {
            std::function<void()> fn = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
            continue;
        }
        if (stopping_) return;
        me.woken = false;
        idle_.push_back(&me);
        me.wake.wait(lock, [&] { return me.woken || stopping_; });
        if (!me.woken) std::erase(idle_, &me);  // stopping: no longer waiting to be handed a job
    }
}

void RequestThreads::shutdown() {
    std::vector<std::thread> ending;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Idle* idle : idle_) idle->wake.notify_one();
        ending.swap(threads_);
    }
    for (std::thread& t : ending) t.join();
}

std::size_t RequestThreads::threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace host::serve
