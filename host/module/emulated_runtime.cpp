// The emulated runtime: wires the emulator's parts (host/emu/) behind ModuleRuntime and runs
// each call into the module until it comes back to the host's return trampoline.
#include "host/module/emulated_runtime.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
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
    void call_hook(Addr fn) override { call(fn, {}, false, "hook"); }
    void call_service(Addr fn, Addr gauge, uint32_t code, uint32_t extra) override {
        call(fn, {guest(gauge, "gauge"), code, extra}, false, "service callback");
    }
    double call_element(Addr fn, Addr element) override {
        call(fn, {guest(element, "element")}, true, "element callback");
        return memory_.read<double>(emu::kResultSlot);
    }
    int32_t call_mouse(Addr fn, Addr position, uint32_t mouse_flags) override {
        return static_cast<int32_t>(call(fn, {guest(position, "position"), mouse_flags}, false, "mouse handler"));
    }

    std::optional<Bitmap> bitmap(uint32_t id) const override;
    std::vector<uint32_t> bitmap_ids() const override;
    std::optional<uint64_t> instruction_count() const override { return counter_.total(); }

private:
    uint32_t guest(Addr address, const char* what) const;
    uint32_t call(Addr fn, std::initializer_list<uint32_t> args, bool real_result, const char* what);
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
    const char* call_what_ = "";
    uint32_t call_fn_ = 0;
    bool call_real_ = false;
    bool call_done_ = false;  // the call came back to the host's return code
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
        if (at == (rt->call_real_ ? emu::kRealStop : emu::kReturnStop)) {
            rt->call_done_ = true;
            cpu.stop();
            return;
        }
        if (at == emu::kReturnStop || at == emu::kRealStop) {
            rt->fault_.fault("emulation stopped at unexpected eip " + hex(at));
            cpu.stop();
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
    return call(fn, {base_, reason, 0}, false, "library entry");
}

uint32_t EmulatedRuntime::call(Addr fn_address, std::initializer_list<uint32_t> args, bool real_result,
                               const char* what) {
    uint32_t fn = guest(fn_address, what);
    call_what_ = what;
    call_fn_ = fn;
    auto label = [this] { return call_label(); };
    if (fn == 0) throw HostError(describe() + ": " + what + " is a null pointer");
    if (in_call_) throw HostError(label() + ": called while another call into the module is running");
    in_call_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{in_call_};

    if (args.size() > emu::CallConvention::kMaxArgs) throw HostError(label() + ": too many arguments");
    convention_.enter(args, real_result);
    call_real_ = real_result;
    call_done_ = false;
    counter_.start_call();
    fault_.clear();

    std::string error = cpu_->run(fn, 0);
    fault_.rethrow_pending();
    if (!fault_.message().empty()) throw HostError(label() + ": " + fault_.message());
    if (!error.empty()) throw HostError(label() + ": " + error + " at eip " + hex(cpu_->reg(emu::Reg::eip)));
    if (!call_done_)
        throw HostError(label() + ": emulation stopped at unexpected eip " + hex(cpu_->reg(emu::Reg::eip)));
    uint32_t eax = 0;
    if (std::string broken = convention_.check_return(eax); !broken.empty()) throw HostError(label() + broken);
    return eax;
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
