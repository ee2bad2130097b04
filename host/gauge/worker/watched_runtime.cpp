/*
 * A module runtime is wrapped so that operations first record their step and start time in the
 * Activity, then run on the inner runtime and hand back its result unchanged. Because the record
 * comes before the call, a process that hangs or dies inside it leaves that step in the shared
 * page. Nothing is written on return, so a step stands until the next one begins.
 */
#include "host/gauge/worker/watched_runtime.h"

#include <utility>

namespace host::worker {
namespace {

// Owns the inner runtime but only refers to the Activity, which must outlive it.
class WatchedRuntime final : public ModuleRuntime {
public:
    WatchedRuntime(std::unique_ptr<ModuleRuntime> inner, Activity& activity)
        : inner_(std::move(inner)), activity_(activity) {}

    using ModuleRuntime::read;
    using ModuleRuntime::store;
    using ModuleRuntime::write;
    // This, pointer_size and on_sound pass straight through and leave the recorded step as it was.
    std::string describe() const override { return inner_->describe(); }
    unsigned pointer_size() const override { return inner_->pointer_size(); }
    Addr export_address(const std::string& name) const override {
        activity_.begin(Step::export_lookup);
        return inner_->export_address(name);
    }
    // An override hides the base's other overloads of its name, which is what the
    // using-declarations above bring back. Recording works in const methods too, since constness
    // does not reach through the reference activity_.
    void read(Addr address, void* out, std::size_t size) const override {
        activity_.begin(Step::memory_read);
        inner_->read(address, out, size);
    }
    void write(Addr address, const void* in, std::size_t size) override {
        activity_.begin(Step::memory_write);
        inner_->write(address, in, size);
    }
    // Has a step apart from write's, so that a report tells a write for the module from an
    // ordinary memory write.
    void store(Addr address, const void* in, std::size_t size) override {
        activity_.begin(Step::module_write);
        inner_->store(address, in, size);
    }
    Addr allocate(std::size_t size) override {
        activity_.begin(Step::allocation);
        return inner_->allocate(size);
    }
    Addr make_panel_table(PanelServices* services) override {
        activity_.begin(Step::panel_table);
        return inner_->make_panel_table(services);
    }
    void on_sound(std::function<void(const SoundRequest&)> sink) override { inner_->on_sound(std::move(sink)); }
    // If anything run during this call uses the wrapper in turn, say to read memory, that step
    // replaces this one, with a new start time, and is not put back afterwards. The same holds for
    // the other calls into the module.
    uint32_t call_entry(Addr fn, uint32_t reason) override {
        activity_.begin(Step::library_entry);
        return inner_->call_entry(fn, reason);
    }
    void call_hook(Addr fn) override {
        activity_.begin(Step::hook);
        inner_->call_hook(fn);
    }
    void call_service(Addr fn, Addr gauge, uint32_t code, uint32_t extra) override {
        // The only step recorded with a code, which Activity::what appends to the name; the others
        // leave it at 0.
        activity_.begin(Step::service_code, code);
        inner_->call_service(fn, gauge, code, extra);
    }
    double call_element(Addr fn, Addr element) override {
        activity_.begin(Step::element_callback);
        return inner_->call_element(fn, element);
    }
    int32_t call_mouse(Addr fn, Addr position, uint32_t mouse_flags) override {
        activity_.begin(Step::mouse_handler);
        return inner_->call_mouse(fn, position, mouse_flags);
    }
    std::optional<Bitmap> bitmap(uint32_t id) const override {
        activity_.begin(Step::bitmap_read);
        return inner_->bitmap(id);
    }
    std::vector<uint32_t> bitmap_ids() const override {
        activity_.begin(Step::bitmap_list);
        return inner_->bitmap_ids();
    }
    std::optional<uint64_t> instruction_count() const override {
        activity_.begin(Step::instruction_count);
        return inner_->instruction_count();
    }

private:
    std::unique_ptr<ModuleRuntime> inner_;
    Activity& activity_;
};

}  // namespace

// Takes ownership of `runtime`; callers must use the returned object from then on, as calls made
// on the inner one directly would go unrecorded.
std::unique_ptr<ModuleRuntime> watched(std::unique_ptr<ModuleRuntime> runtime, Activity& activity) {
    return std::make_unique<WatchedRuntime>(std::move(runtime), activity);
}

}  // namespace host::worker
