// What the worker is doing, in a page it shares with the host: the host names the step a
// worker died or hung in, and gives each step its own wall-time bound, without a message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace host::worker {

enum class Step : uint32_t {
    loading, export_lookup, memory_read, memory_write, module_write, allocation, panel_table, library_entry,
    hook, service_code, element_callback, mouse_handler, bitmap_read, bitmap_list, instruction_count, unloading,
};

int64_t monotonic_ns();  // the same clock in every process

class Activity {
public:
    // A page shared with every process forked after; unmapped by `release`.
    static Activity* map_shared();
    static void release(Activity* activity);

    void begin(Step step, uint32_t code = 0) {
        step_.store(static_cast<uint32_t>(step), std::memory_order_relaxed);
        code_.store(code, std::memory_order_relaxed);
        since_ns_.store(monotonic_ns(), std::memory_order_relaxed);
    }
    int64_t since_ns() const { return since_ns_.load(std::memory_order_relaxed); }
    std::string what() const;  // "service code 6", "a mouse handler"

private:
    std::atomic<uint32_t> step_{0};
    std::atomic<uint32_t> code_{0};
    std::atomic<int64_t> since_ns_{0};
};

static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "shared between processes, so no hidden lock");

}  // namespace host::worker
