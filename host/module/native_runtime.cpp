/*
 * Runs a module as a shared library inside this process, so an Addr is a real pointer cast to an
 * integer and reads and writes are plain memory copies. load_native_module opens a temporary copy
 * of the library and gives the handle to a NativeRuntime, which keeps it until destruction. Each
 * call into the module sets g_active through an ActiveScope, and the static entry functions use it
 * to find their runtime when the module calls back. Callbacks reach the host's services after
 * make_panel_table has stored them; before that, look-ups do nothing and key events return 0.
 */
#include "host/module/native_runtime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "frame/host_records.h"
#include "host/native/win32_standins.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class NativeRuntime;

// The module's calls carry no context, so the runtime that is running a call sets itself
// here for the call's duration (calls are one at a time, on one thread).
NativeRuntime* g_active = nullptr;

// Puts back the previous runtime instead of null, so calls may nest: if A's callback calls into B,
// g_active goes A, B, then A again. The destructor also does this when a callback throws through
// the call.
class ActiveScope {
public:
    explicit ActiveScope(NativeRuntime* runtime) : previous_(g_active) { g_active = runtime; }
    ~ActiveScope() { g_active = previous_; }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;

private:
    NativeRuntime* previous_;
};

class NativeRuntime final : public ModuleRuntime {
public:
    NativeRuntime(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    // After dlclose the addresses from export_address are dead. The body runs before the members
    // are destroyed, so blocks_ still exists while the library's own finalizers run.
    ~NativeRuntime() override {
        if (handle_ != nullptr) dlclose(handle_);
    }

    std::string describe() const override { return "native " + name_; }
    unsigned pointer_size() const override { return sizeof(void*); }

    Addr export_address(const std::string& name) const override {
        void* symbol = dlsym(handle_, name.c_str());
        if (symbol == nullptr) throw HostError(name_ + ": no export named " + name);
        return reinterpret_cast<Addr>(symbol);
    }

    using ModuleRuntime::read;
    using ModuleRuntime::write;
    // Only address 0 becomes a HostError, even for size 0. Any other address is used as it stands
    // and must have size readable bytes in this process.
    void read(Addr address, void* out, std::size_t size) const override {
        if (address == 0) throw HostError(name_ + ": read from a null address");
        std::memcpy(out, reinterpret_cast<const void*>(address), size);
    }

    void write(Addr address, const void* in, std::size_t size) override {
        if (address == 0) throw HostError(name_ + ": write to a null address");
        std::memcpy(reinterpret_cast<void*>(address), in, size);
    }

    // Growing blocks_ moves the inner vectors but not their heap buffers, so addresses handed out
    // earlier stay valid until the runtime is destroyed. Memory starts as zeros, and a request for
    // 0 bytes gets 1 so that the address is not null.
    Addr allocate(std::size_t size) override {
        blocks_.emplace_back(size == 0 ? 1 : size, 0);
        return reinterpret_cast<Addr>(blocks_.back().data());
    }

    // The table starts zeroed, so slots other than the two filled here are null. The services
    // pointer is borrowed and must outlive the module's calls.
    Addr make_panel_table(PanelServices* services) override {
        services_ = services;
        Addr table = allocate(0xA8);
        frame::LookupVarFn lookup = &lookup_var_entry;
        frame::TriggerKeyEventFn trigger = &trigger_key_event_entry;
        // The slots are given as byte offsets, so the function pointers are copied in as bytes
        // rather than assigned through a typed pointer.
        std::memcpy(reinterpret_cast<unsigned char*>(table) + frame::kLookupVarOffset, &lookup,
                    sizeof lookup);
        std::memcpy(reinterpret_cast<unsigned char*>(table) + frame::kTriggerKeyEventOffset,
                    &trigger, sizeof trigger);
        return table;
    }

    void on_sound(std::function<void(const SoundRequest&)> sink) override { sound_sink_ = std::move(sink); }

    uint32_t call_entry(Addr, uint32_t) override { return 1; }  // a shared object has no DLL entry

    void call_hook(Addr fn) override {
        ActiveScope scope(this);
        reinterpret_cast<frame::HookFn>(fn)();
    }

    void call_service(Addr fn, Addr gauge, uint32_t code, uint32_t extra) override {
        ActiveScope scope(this);
        reinterpret_cast<frame::ServiceFn>(fn)(reinterpret_cast<frame::GaugeHeader*>(gauge), code, extra);
    }

    double call_element(Addr fn, Addr element) override {
        ActiveScope scope(this);
        return reinterpret_cast<frame::ElementFn>(fn)(reinterpret_cast<frame::ElementHeader*>(element));
    }

    int32_t call_mouse(Addr fn, Addr position, uint32_t mouse_flags) override {
        ActiveScope scope(this);
        return reinterpret_cast<frame::MouseFn>(fn)(reinterpret_cast<frame::PixPoint*>(position), mouse_flags);
    }

    std::optional<Bitmap> bitmap(uint32_t) const override { return std::nullopt; }
    std::vector<uint32_t> bitmap_ids() const override { return {}; }

    // Static because the table holds plain function pointers, which cannot carry an object;
    // g_active stands in for it.
    static void lookup_var_entry(frame::HostVar* var) {
        if (g_active != nullptr && g_active->services_ != nullptr)
            g_active->services_->lookup_var(reinterpret_cast<Addr>(var));
    }

    static uint32_t trigger_key_event_entry(uint32_t event_id, uint32_t value) {
        if (g_active != nullptr && g_active->services_ != nullptr)
            return g_active->services_->trigger_key_event(event_id, value);
        return 0;
    }

    // A null sound name is passed on as an empty string. The first parameter is the sink's
    // context, registered as null below and not needed here.
    static void sound_entry(void*, const char* sound, const void* module, uint32_t flags) {
        if (g_active == nullptr || !g_active->sound_sink_) return;
        g_active->sound_sink_(SoundRequest{.sound = sound != nullptr ? sound : "",
                                           .module = reinterpret_cast<uint64_t>(module),
                                           .flags = flags});
    }

private:
    void* handle_;
    std::string name_;
    std::vector<std::vector<unsigned char>> blocks_;
    PanelServices* services_ = nullptr;
    std::function<void(const SoundRequest&)> sound_sink_;
};

}  // namespace

// The dynamic linker recognises a file it has already loaded and returns the same handle with the
// same globals. A copy is a different file, so two loads of one path get separate module data.
std::unique_ptr<ModuleRuntime> load_native_module(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw HostError(path + ": no such module file");
    std::string pattern = (fs::temp_directory_path() / "gauge-native-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated buffer.
    std::vector<char> directory(pattern.begin(), pattern.end());
    directory.push_back('\0');
    if (mkdtemp(directory.data()) == nullptr) throw HostError("cannot create a temporary directory");
    fs::path copy = fs::path(directory.data()) / fs::path(path).filename();
    fs::copy_file(path, copy, error);
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a later call.
    // RTLD_LOCAL keeps one gauge's symbols from satisfying another's.
    void* handle = error ? nullptr : dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The reason must be taken before the clean-up, because remove_all reuses the same error
    // object.
    std::string reason = handle == nullptr ? (error ? error.message() : dlerror()) : "";
    fs::remove_all(directory.data(), error);  // the loaded copy stays mapped
    if (handle == nullptr) throw HostError(path + ": cannot load: " + reason);
    // The sink is shared by the whole process, and each load registers the same function again;
    // g_active decides which runtime gets the sound.
    win32_standins_set_sound_sink(&NativeRuntime::sound_entry, nullptr);
    return std::make_unique<NativeRuntime>(handle, fs::path(path).filename().string());
}

}  // namespace host

// The native build's records are read through Guest64: a real pointer and a 64-bit word
// must sit alike in every record.
namespace {
using frame::Guest64;
// Equal sizes alone could hide a field moved by padding, so offsets of selected fields are
// compared as well. A mismatch stops the build.
static_assert(sizeof(void*) == sizeof(uint64_t));
static_assert(sizeof(frame::LinkageRecord) == sizeof(frame::LinkageRecordT<Guest64>));
static_assert(offsetof(frame::LinkageRecord, gauge) == offsetof(frame::LinkageRecordT<Guest64>, gauge));
static_assert(sizeof(frame::GaugeHeader) == sizeof(frame::GaugeHeaderT<Guest64>));
static_assert(offsetof(frame::GaugeHeader, usage) == offsetof(frame::GaugeHeaderT<Guest64>, usage));
static_assert(sizeof(frame::ElementHeader) == sizeof(frame::ElementHeaderT<Guest64>));
static_assert(offsetof(frame::ElementHeader, image_flags) == offsetof(frame::ElementHeaderT<Guest64>, image_flags));
static_assert(sizeof(frame::StringElement) == sizeof(frame::StringElementT<Guest64>));
static_assert(offsetof(frame::StringElement, text) == offsetof(frame::StringElementT<Guest64>, text));
static_assert(offsetof(frame::StringElement, text_capacity) ==
              offsetof(frame::StringElementT<Guest64>, text_capacity));
static_assert(sizeof(frame::SliderElement) == sizeof(frame::SliderElementT<Guest64>));
static_assert(sizeof(frame::IconElement) == sizeof(frame::IconElementT<Guest64>));
static_assert(sizeof(frame::MouseRect) == sizeof(frame::MouseRectT<Guest64>));
static_assert(offsetof(frame::MouseRect, extra) == offsetof(frame::MouseRectT<Guest64>, extra));
}  // namespace
