// The emulated runtime: wires the emulator's parts (host/emu/) behind ModuleRuntime and runs
// each call into the module until it comes back to the host's return trampoline.
#include "host/module/emulated_runtime.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/emu/call_convention.h"
#include "host/emu/call_fault.h"
#include "host/emu/cpu_faults.h"
#include "host/emu/guest_layout.h"
#include "host/emu/guest_memory.h"
#include "host/emu/address_hex.h"
#include "host/emu/instruction_counter.h"
#include "host/emu/stub_area.h"
#include "host/emu/thread_block.h"
#include "host/emu/unicorn_cpu.h"
#include "host/emu/user_privilege.h"
#include "host/limits.h"
#include "host/pe/pe_image.h"

namespace host {
namespace {

using emu::hex;

// A call's name in messages.
const char* what_of(ModuleCall::Kind kind) {
    switch (kind) {
    case ModuleCall::Kind::entry: return "library entry";
    case ModuleCall::Kind::hook: return "hook";
    case ModuleCall::Kind::service: return "service callback";
    case ModuleCall::Kind::element: return "element callback";
    case ModuleCall::Kind::mouse: return "mouse handler";
    }
    return "call";
}

// Where the image goes: its preferred base unless that lies in the host's reserved range.
uint32_t place_image(const pe::Image& image, const EmulatorOptions& options) {
    if (image.has_tls()) throw HostError(image.label() + ": has a TLS directory, which the emulator does not run");
    uint32_t base = image.preferred_base();
    if (options.image_base) {
        base = *options.image_base;
    } else if (base < emu::kReservedEnd) {
        base = emu::kFallbackBase;
    }
    if (base < emu::kReservedEnd || base % 0x10000 != 0 || uint64_t{base} + image.size_of_image() > 0xFFFF0000ull)
        throw HostError(image.label() + ": cannot place the image at " + hex(base));
    return base;
}

class EmulatedRuntime final : public ModuleRuntime {
public:
    EmulatedRuntime(pe::Image image, const EmulatorOptions& options, std::unique_ptr<emu::Cpu> cpu);
    EmulatedRuntime(const EmulatedRuntime&) = delete;
    EmulatedRuntime& operator=(const EmulatedRuntime&) = delete;

    using ModuleRuntime::read;
    using ModuleRuntime::write;
    using ModuleRuntime::store;
    std::string describe() const override { return cpu_->label(); }
    unsigned pointer_size() const override { return 4; }
    Addr export_address(const std::string& name) const override;
    void read(Addr address, void* out, std::size_t size) const override;
    void write(Addr address, const void* in, std::size_t size) override { memory_.write(address, in, size); }
    void store(Addr address, const void* in, std::size_t size) override;
    Addr allocate(std::size_t size) override { return memory_.allocate(size); }
    Addr make_panel_table(PanelServices* services) override { return stubs_.add_panel_table(services); }
    void on_sound(std::function<void(const SoundRequest&)> sink) override { stubs_.on_sound(std::move(sink)); }

    uint32_t call_entry(Addr fn, uint32_t reason) override;
    void call_hook(Addr fn) override { one({.kind = ModuleCall::Kind::hook, .fn = fn}); }
    void call_service(Addr fn, Addr gauge, uint32_t code, uint32_t extra) override {
        one({.kind = ModuleCall::Kind::service, .fn = fn, .target = gauge, .code = code, .extra = extra});
    }
    double call_element(Addr fn, Addr element) override {
        return one({.kind = ModuleCall::Kind::element, .fn = fn, .target = element}).real;
    }
    int32_t call_mouse(Addr fn, Addr position, uint32_t mouse_flags) override {
        return static_cast<int32_t>(
            one({.kind = ModuleCall::Kind::mouse, .fn = fn, .target = position, .code = mouse_flags}).eax);
    }
    // One entry for all: the call driver goes from each call to the next inside the run.
    void call_each(std::span<const ModuleCall> calls, CallObserver& observer) override { run(calls, &observer); }

    std::optional<Bitmap> bitmap(uint32_t id) const override;
    std::vector<uint32_t> bitmap_ids() const override;
    std::optional<uint64_t> instruction_count() const override { return counter_.total(); }

private:
    uint32_t guest(Addr address, const char* what) const;
    CallResult one(const ModuleCall& call) { return run(std::span(&call, 1), nullptr); }
    CallResult run(std::span<const ModuleCall> calls, CallObserver* observer);
    // Sets up call `index` of the run for the driver; throws HostError for one it cannot make.
    void start(std::size_t index);
    // The driver's interrupt after a call: checks it, then starts the next or ends the run.
    void returned(bool real, uint32_t at);
    // Built only for a message: most calls succeed, and they are the hot path.
    std::string call_label() const { return describe() + ": " + call_what_ + " at " + hex(call_fn_); }
    static void on_interrupt(void* self, uint32_t number);

    pe::Image image_;
    EmulatorOptions options_;
    uint32_t base_;
    // Declared in the order they are built: the data areas are mapped before the stubs'
    // code and the image (unicorn numbers its RAM in mapping order, and a store costs more
    // when its RAM shares a 4 MiB block of unicorn's page descriptors with translated code).
    std::unique_ptr<emu::Cpu> cpu_;
    emu::CallFault fault_;
    emu::GuestMemory memory_;
    emu::StubArea stubs_;
    emu::InstructionCounter counter_;
    emu::CpuFaults cpu_faults_;
    emu::CallConvention convention_;

    bool in_call_ = false;
    std::span<const ModuleCall> calls_;  // of the run going on
    CallObserver* observer_ = nullptr;
    std::size_t index_ = 0;  // the call running now
    const char* call_what_ = "";
    uint32_t call_fn_ = 0;
    CallResult result_;   // of the last call that came back
    std::string broken_;  // what a call broke of the convention
    bool call_done_ = false;  // the last call came back to the driver
};

EmulatedRuntime::EmulatedRuntime(pe::Image image, const EmulatorOptions& options, std::unique_ptr<emu::Cpu> cpu)
    : image_(std::move(image)),
      options_(options),
      base_(place_image(image_, options_)),
      cpu_(cpu ? std::move(cpu) : emu::make_unicorn_cpu("emulated " + image_.label())),
      memory_(*cpu_, fault_),
      stubs_(*cpu_, memory_),
      counter_(*cpu_, fault_, options_.max_instructions_per_call),
      cpu_faults_(*cpu_, fault_),
      convention_(*cpu_, memory_) {
    emu::enter_user_privilege(*cpu_, {.gdt = emu::kDescriptorTable, .iret = emu::kUserSwitch,
                                        .landing = emu::kUserSwitch + 1, .stack_top = emu::kStackStart,
                                        .flags = emu::kThreadFlags, .thread_block = emu::kThreadBlock});
    for (const emu::BlockWord& w : emu::thread_block_words(base_)) memory_.write(Addr{w.address}, w.value);
    // Imports: each slot points at its own stub, implemented or not.
    std::vector<uint8_t> bytes = image_.map_at(base_);
    for (const pe::Import& imp : image_.imports()) {
        uint32_t address = stubs_.add_import(imp);
        std::memcpy(bytes.data() + imp.iat_rva, &address, 4);  // slot bounds checked at parse
    }
    emu::GuestMemory::CodeRange code = memory_.map_image(image_, base_, bytes);

    counter_.watch(base_, base_ + image_.size_of_image() - 1, code, options_.count_each_instruction);
    memory_.guard();
    cpu_faults_.watch();
    cpu_->on_interrupt(&on_interrupt, this);
    convention_.set_thread_defaults();
}

void EmulatedRuntime::read(Addr address, void* out, std::size_t size) const {
    // The host's own code and scratch are no module data: a record pointing there is bad.
    if (size != 0 && address < emu::kHostAreaEnd && address + size > emu::kTrampolines)
        throw HostError(describe() + ": read of " + std::to_string(size) + " bytes at " + hex(address) +
                        " in the host's own memory");
    memory_.read(address, out, size);
}

void EmulatedRuntime::store(Addr address, const void* in, std::size_t size) {
    if (size != 0 && (address > 0xFFFFFFFFull || !memory_.write_allowed(address, size)))
        throw HostError(describe() + ": the module points the host at " + hex(address) + " for a write of " +
                        std::to_string(size) + " bytes, " + memory_.where(address, size));
    memory_.write(address, in, size);
}

uint32_t EmulatedRuntime::guest(Addr address, const char* what) const {
    if (address > 0xFFFFFFFFull)
        throw HostError(describe() + ": " + what + " address " + hex(address) + " is not a 32-bit address");
    return static_cast<uint32_t>(address);
}

Addr EmulatedRuntime::export_address(const std::string& name) const {
    if (name.size() > 1 && name[0] == '#') {
        char* end = nullptr;
        unsigned long ordinal = std::strtoul(name.c_str() + 1, &end, 10);
        if (*end == '\0') return base_ + image_.export_rva(static_cast<uint32_t>(ordinal));
    }
    return base_ + image_.export_rva(name);
}

std::optional<Bitmap> EmulatedRuntime::bitmap(uint32_t id) const {
    std::optional<std::vector<uint8_t>> dib = image_.bitmap(id);
    if (!dib) return std::nullopt;
    return Bitmap{id, std::move(*dib)};
}

std::vector<uint32_t> EmulatedRuntime::bitmap_ids() const {
    return image_.bitmap_ids();
}

// The interrupt of the return trampolines and the stubs, or a CPU exception of module code.
void EmulatedRuntime::on_interrupt(void* self, uint32_t number) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    emu::Cpu& cpu = *rt->cpu_;
    uint32_t eip = cpu.eip();  // the CPU has already moved past a software interrupt
    if (number == emu::kHostInterrupt) {
        uint32_t at = eip - 2;  // the int instruction
        if (emu::CallDriver::Return r = emu::CallDriver::returned_at(at); r != emu::CallDriver::Return::none) {
            rt->returned(r == emu::CallDriver::Return::real, at);
            return;
        }
        if (const emu::StubSlot* slot = rt->stubs_.at(at)) {
            rt->fault_.guarded(cpu, [rt, slot] {
                // The host's work for an import counts toward the call's budget.
                rt->counter_.count_import(slot->name);
                rt->counter_.charge(rt->stubs_.serve(*slot) / limits::kStubBytesPerInstruction);
            });
            return;
        }
    }
    rt->fault_.fault("CPU exception " + std::to_string(number) + " (" + emu::exception_name(number) + ") at eip " +
                     hex(eip));
    cpu.stop();
}

uint32_t EmulatedRuntime::call_entry(Addr fn, uint32_t reason) {
    if (fn == 0) {
        if (image_.entry_rva() == 0) return 1;  // no entry: the load goes on, as on Windows
        fn = base_ + image_.entry_rva();
    }
    return one({.kind = ModuleCall::Kind::entry, .fn = fn, .code = reason}).eax;
}

void EmulatedRuntime::start(std::size_t index) {
    const ModuleCall& c = calls_[index];
    index_ = index;
    uint32_t args[3];
    std::size_t count = 0;
    const char* what = what_of(c.kind);
    switch (c.kind) {
    case ModuleCall::Kind::entry:
        args[count++] = base_;
        args[count++] = c.code;
        args[count++] = 0;
        break;
    case ModuleCall::Kind::hook:
        break;
    case ModuleCall::Kind::service:
        args[count++] = guest(c.target, "gauge");
        args[count++] = c.code;
        args[count++] = c.extra;
        break;
    case ModuleCall::Kind::element:
        args[count++] = guest(c.target, "element");
        break;
    case ModuleCall::Kind::mouse:
        args[count++] = guest(c.target, "position");
        args[count++] = c.code;
        break;
    }
    uint32_t fn = guest(c.fn, what);
    call_what_ = what;
    call_fn_ = fn;
    if (fn == 0) throw HostError(describe() + ": " + what + " is a null pointer");
    // After the first call, start runs only once the last call kept the convention.
    if (index == 0)
        convention_.enter(fn, std::span(args, count), c.kind == ModuleCall::Kind::element);
    else
        convention_.enter_next(fn, std::span(args, count), c.kind == ModuleCall::Kind::element);
    counter_.start_call();
}

CallResult EmulatedRuntime::run(std::span<const ModuleCall> calls, CallObserver* observer) {
    if (calls.empty()) return {};
    if (in_call_) {
        const char* what = what_of(calls[0].kind);
        uint32_t fn = guest(calls[0].fn, what);
        if (fn == 0) throw HostError(describe() + ": " + what + " is a null pointer");
        throw HostError(describe() + ": " + what + " at " + hex(fn) +
                        ": called while another call into the module is running");
    }
    in_call_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{in_call_};
    calls_ = calls;
    observer_ = observer;
    if (observer_ != nullptr) observer_->before(0);
    start(0);
    call_done_ = false;
    broken_.clear();
    fault_.clear();

    std::string error = cpu_->run(emu::CallDriver::entry(), 0);
    fault_.rethrow_pending();
    if (!fault_.message().empty()) throw HostError(call_label() + ": " + fault_.message());
    if (!error.empty()) throw HostError(call_label() + ": " + error + " at eip " + hex(cpu_->reg(emu::Reg::eip)));
    if (!broken_.empty()) throw HostError(call_label() + broken_);
    if (!call_done_)
        throw HostError(call_label() + ": emulation stopped at unexpected eip " + hex(cpu_->reg(emu::Reg::eip)));
    return result_;
}

void EmulatedRuntime::returned(bool real, uint32_t at) {
    if (real != convention_.expects_real()) {
        fault_.fault("emulation stopped at unexpected eip " + hex(at));
        cpu_->stop();
        return;
    }
    uint32_t eax = 0;
    if (std::string broken = convention_.check_return(eax); !broken.empty()) {
        broken_ = std::move(broken);
        cpu_->stop();
        return;
    }
    result_ = {eax, real ? convention_.real_result() : 0.0};
    fault_.guarded(*cpu_, [this] {
        if (observer_ != nullptr) observer_->after(index_, result_);
        if (index_ + 1 == calls_.size()) {
            call_done_ = true;
            cpu_->stop();
            return;
        }
        if (observer_ != nullptr) observer_->before(index_ + 1);
        start(index_ + 1);
    });
}

}  // namespace

std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path, const EmulatorOptions& options,
                                                    std::unique_ptr<emu::Cpu> cpu) {
    return std::make_unique<EmulatedRuntime>(pe::Image::load_file(path), options, std::move(cpu));
}

std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path, const EmulatorOptions& options) {
    return load_emulated_module(path, options, nullptr);
}

std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path) {
    return load_emulated_module(path, EmulatorOptions{});
}

}  // namespace host
