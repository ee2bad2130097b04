#include "host/emulated_runtime.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <vector>

#include "host/pe_image.h"
#include "host/stubs/stub_api.h"

namespace host {
namespace {

// Guest address space. The low 64 KiB stay unmapped so that null pointers fault.
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kTrampolines = 0x00010000;  // read+execute
constexpr uint32_t kFstpResult = kTrampolines + 0x00;  // fstp qword [kResultSlot]
constexpr uint32_t kStop = kTrampolines + 0x06;        // an exit: the host call is over
constexpr uint32_t kFldReturn = kTrampolines + 0x10;   // fld qword [kFldSlot]; ret
constexpr uint32_t kRealReturn = kTrampolines + 0x20;  // an exit: a float callback returned
constexpr uint32_t kScratch = 0x00011000;              // read+write, host only
constexpr uint32_t kResultSlot = kScratch + 0x00;
constexpr uint32_t kFldSlot = kScratch + 0x08;
constexpr uint32_t kStubs = 0x00020000;  // one address per stub; never executed
constexpr uint32_t kStubSpan = 0x00010000;
constexpr uint32_t kStubStride = 4;
constexpr uint32_t kStackLow = 0x00100000;  // guard pages below stay unmapped
constexpr uint32_t kStackTop = 0x00200000;
constexpr uint32_t kStackStart = kStackTop - 0x40;  // ESP before a host call pushes anything
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x01000000;
constexpr uint32_t kHeapGap = 16;           // unowned bytes between allocations
constexpr uint32_t kReservedEnd = kHeap + kHeapSize;
constexpr uint32_t kFallbackBase = 0x10000000;

constexpr uint16_t kControlWord = 0x027F;  // Windows thread default: 53-bit, round to nearest
constexpr uint32_t kMxcsr = 0x1F80;
constexpr uint32_t kFlags = 0x00000202;    // IF set, DF clear

constexpr std::size_t kPanelTableSize = 0xA4;

struct SavedRegister {
    uc_x86_reg reg;
    const char* name;
    uint32_t sentinel;  // unmapped, so a clobbered register used as a pointer faults
};
constexpr SavedRegister kCalleeSaved[] = {
    {UC_X86_REG_EBX, "EBX", 0xB0000001},
    {UC_X86_REG_ESI, "ESI", 0xB0000002},
    {UC_X86_REG_EDI, "EDI", 0xB0000003},
    {UC_X86_REG_EBP, "EBP", 0xB0000004},
};

// The host functions behind the panel function table; every other entry fails when called.
struct PanelEntry {
    uint32_t offset;
    const char* name;
    stubs::CallConv conv;
    unsigned arg_words;
};
constexpr PanelEntry kPanelEntries[] = {
    {0x90, "trigger_key_event", stubs::CallConv::stdcall_, 2},
    {0xA0, "lookup_var", stubs::CallConv::stdcall_, 1},
};

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

std::string short_hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

const char* exception_name(uint32_t number) {
    switch (number) {
    case 0: return "divide error";
    case 1: return "debug trap";
    case 3: return "breakpoint (int3)";
    case 4: return "overflow (into)";
    case 5: return "bound range exceeded";
    case 6: return "invalid opcode";
    case 7: return "x87 not available";
    case 13: return "general protection fault";
    case 14: return "page fault";
    case 16: return "x87 floating-point error";
    case 17: return "alignment check";
    case 19: return "SIMD floating-point error";
    default: return "interrupt";
    }
}

class EmulatedRuntime final : public ModuleRuntime, private stubs::StubContext {
public:
    EmulatedRuntime(pe::Image image, const EmulatorOptions& options);
    ~EmulatedRuntime() override;
    EmulatedRuntime(const EmulatedRuntime&) = delete;
    EmulatedRuntime& operator=(const EmulatedRuntime&) = delete;

    std::string describe() const override { return "emulated " + image_.label(); }
    unsigned pointer_size() const override { return 4; }
    Addr export_address(const std::string& name) const override;
    void read(Addr address, void* out, std::size_t size) const override;
    void write(Addr address, const void* in, std::size_t size) override;
    Addr allocate(std::size_t size) override;
    Addr make_panel_table(PanelServices* services) override;
    void on_sound(std::function<void(const SoundRequest&)> sink) override { sound_sink_ = std::move(sink); }

    uint32_t call_entry(Addr fn, uint32_t reason) override;
    void call_hook(Addr fn) override { call(fn, {}, false, "hook"); }
    void call_service(Addr fn, Addr gauge, uint32_t code, uint32_t extra) override {
        call(fn, {guest(gauge, "gauge"), code, extra}, false, "service callback");
    }
    double call_element(Addr fn, Addr element) override {
        call(fn, {guest(element, "element")}, true, "element callback");
        double value;
        read(Addr{kResultSlot}, &value, sizeof value);
        return value;
    }
    int32_t call_mouse(Addr fn, Addr position, uint32_t mouse_flags) override {
        return static_cast<int32_t>(call(fn, {guest(position, "position"), mouse_flags}, false, "mouse handler"));
    }

    std::optional<Bitmap> bitmap(uint32_t id) const override;
    std::vector<uint32_t> bitmap_ids() const override;
    std::optional<uint64_t> instruction_count() const override { return instructions_; }

private:
    struct StubSlot {
        enum class Kind { import, panel } kind = Kind::import;
        std::string name;                        // "USER32.dll!wsprintfA", "panel table entry 0x90"
        const stubs::StubSpec* spec = nullptr;   // import with a host implementation
        const PanelEntry* panel = nullptr;       // panel entry with a host implementation
        std::size_t table = 0;
    };
    struct Range {
        uint32_t begin;
        uint32_t end;
    };

    // StubContext
    uint32_t arg(unsigned word) override;
    void read_memory(uint32_t address, void* out, std::size_t size) override;
    void write_memory(uint32_t address, const void* in, std::size_t size) override;
    std::string read_string(uint32_t address, std::size_t limit) override;
    void play_sound(const SoundRequest& request) override {
        if (sound_sink_) sound_sink_(request);
    }
    const std::string& current_stub() const override { return *current_stub_; }

    void check(uc_err err, const std::string& what) const;
    void map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what);
    void map_image(std::vector<uint8_t> bytes);
    uint32_t add_stub(StubSlot slot);
    uint32_t reg(uc_x86_reg r) const;
    uint32_t eip() const noexcept;  // for hooks, which must not throw
    void set_reg(uc_x86_reg r, uint32_t value);
    uint32_t read32(uint32_t address) const;
    void write32(uint32_t address, uint32_t value);
    uint32_t guest(Addr address, const char* what) const;

    bool write_allowed(uint64_t address, uint64_t size) const;
    std::string where(uint64_t address) const;
    void fault(std::string message);

    uint32_t call(Addr fn, std::initializer_list<uint32_t> args, bool real_result, const char* what);
    void run(uint32_t start, uint32_t stop);
    // Built only for a message: most calls succeed, and they are the hot path.
    std::string call_label() const { return describe() + ": " + call_what_ + " at " + hex(call_fn_); }
    uint32_t dispatch_stub(const StubSlot& slot, uint32_t address);
    stubs::StubResult run_panel_entry(const StubSlot& slot);

    static void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    static void on_instruction(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    static void on_write(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
    static bool on_invalid(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
    static void on_interrupt(uc_engine* uc, uint32_t number, void* self);
    static bool on_invalid_instruction(uc_engine* uc, void* self);
    void count(uint64_t instructions);

    // Closes the engine also when the constructor throws half way.
    struct Engine {
        uc_engine* uc = nullptr;
        ~Engine() {
            if (uc != nullptr) uc_close(uc);
        }
    };

    pe::Image image_;
    EmulatorOptions options_;
    Engine engine_;
    uc_engine* uc_ = nullptr;
    uint32_t base_ = 0;
    std::vector<Range> writable_sections_;
    std::map<uint32_t, uint32_t> allocations_;  // start -> size
    uint32_t heap_next_ = kHeap;
    std::vector<StubSlot> stubs_;
    std::vector<uint64_t> exits_;
    std::vector<PanelServices*> panel_services_;
    std::function<void(const SoundRequest&)> sound_sink_;

    bool in_call_ = false;
    const char* call_what_ = "";
    uint32_t call_fn_ = 0;
    std::string fault_;
    uint32_t stub_args_ = 0;  // address of argument word 0 of the running stub
    const std::string* current_stub_ = &no_stub_;
    const std::string no_stub_ = "no stub";
    uint64_t instructions_ = 0;
    uint64_t call_instructions_ = 0;
    std::unordered_map<uint64_t, uint32_t> block_icount_;
};

EmulatedRuntime::EmulatedRuntime(pe::Image image, const EmulatorOptions& options)
    : image_(std::move(image)), options_(options) {
    if (image_.has_tls())
        throw HostError(image_.label() + ": has a TLS directory, which the emulator does not run");
    check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "start the emulator");
    engine_.uc = uc_;

    base_ = image_.preferred_base();
    if (options_.image_base) {
        base_ = *options_.image_base;
    } else if (base_ < kReservedEnd) {
        base_ = kFallbackBase;
    }
    if (base_ < kReservedEnd || base_ % 0x10000 != 0 || uint64_t{base_} + image_.size_of_image() > 0xFFFF0000ull)
        throw HostError(image_.label() + ": cannot place the image at " + hex(base_));

    map(kTrampolines, kPage, UC_PROT_READ | UC_PROT_EXEC, "trampolines");
    map(kScratch, kPage, UC_PROT_READ | UC_PROT_WRITE, "scratch");
    map(kStubs, kStubSpan, UC_PROT_READ | UC_PROT_EXEC, "stubs");
    map(kStackLow, kStackTop - kStackLow, UC_PROT_READ | UC_PROT_WRITE, "stack");
    map(kHeap, kHeapSize, UC_PROT_READ | UC_PROT_WRITE, "host memory");

    uint8_t code[kPage];
    std::memset(code, 0xF4, sizeof code);  // hlt: never reached, exits stop first
    const uint8_t fstp[] = {0xDD, 0x1D, kResultSlot & 0xFF, (kResultSlot >> 8) & 0xFF,
                            (kResultSlot >> 16) & 0xFF, kResultSlot >> 24};
    const uint8_t fld_ret[] = {0xDD, 0x05, kFldSlot & 0xFF, (kFldSlot >> 8) & 0xFF,
                               (kFldSlot >> 16) & 0xFF, kFldSlot >> 24, 0xC3};
    std::memcpy(code + (kFstpResult - kTrampolines), fstp, sizeof fstp);
    std::memcpy(code + (kFldReturn - kTrampolines), fld_ret, sizeof fld_ret);
    check(uc_mem_write(uc_, kTrampolines, code, sizeof code), "write the trampolines");
    std::vector<uint8_t> int3(kStubSpan, 0xCC);
    check(uc_mem_write(uc_, kStubs, int3.data(), int3.size()), "write the stub page");

    // Imports: each slot points at its own stub address, implemented or not.
    std::vector<uint8_t> bytes = image_.map_at(base_);
    for (const pe::Import& imp : image_.imports()) {
        StubSlot slot;
        slot.name = imp.display();
        if (!imp.ordinal) slot.spec = stubs::find_stub(imp.dll, imp.name);
        uint32_t address = add_stub(std::move(slot));
        std::memcpy(bytes.data() + imp.iat_rva, &address, 4);  // slot bounds checked at parse
    }
    map_image(std::move(bytes));

    exits_.push_back(kStop);
    exits_.push_back(kRealReturn);
    check(uc_ctl_exits_enable(uc_), "enable exits");
    check(uc_ctl_set_exits(uc_, exits_.data(), exits_.size()), "set exits");

    uc_hook hook;
    uint64_t image_end = uint64_t{base_} + image_.size_of_image() - 1;
    if (options_.count_each_instruction)
        check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&on_instruction), this, base_,
                          image_end), "add the instruction hook");
    else
        check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&on_block), this, base_,
                          image_end), "add the block hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&on_write), this, 1, 0),
          "add the write hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&on_invalid), this, 1, 0),
          "add the memory fault hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), this, 1, 0),
          "add the interrupt hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&on_invalid_instruction),
                      this, 1, 0), "add the invalid instruction hook");

    set_reg(UC_X86_REG_FPCW, kControlWord);
    set_reg(UC_X86_REG_FPSW, 0);
    set_reg(UC_X86_REG_FPTAG, 0xFFFF);
    set_reg(UC_X86_REG_MXCSR, kMxcsr);
}

EmulatedRuntime::~EmulatedRuntime() = default;

void EmulatedRuntime::check(uc_err err, const std::string& what) const {
    if (err != UC_ERR_OK) throw HostError(describe() + ": cannot " + what + ": " + uc_strerror(err));
}

void EmulatedRuntime::map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) {
    check(uc_mem_map(uc_, address, size, prot), "map " + what + " at " + hex(address));
}

void EmulatedRuntime::map_image(std::vector<uint8_t> bytes) {
    // Protection per page: the union of the sections on it; the headers are read-only.
    uint32_t pages = image_.size_of_image() / kPage + (image_.size_of_image() % kPage != 0);
    std::vector<uint32_t> prot(pages, UC_PROT_READ);
    for (const pe::Section& s : image_.sections()) {
        uint32_t p = UC_PROT_READ;
        if (s.writable()) p |= UC_PROT_WRITE;
        if (s.executable()) p |= UC_PROT_EXEC;
        for (uint32_t page = s.rva / kPage; page < pages && page * kPage < s.rva + s.mapped_size; ++page)
            prot[page] |= p;
        if (s.writable()) writable_sections_.push_back({base_ + s.rva, base_ + s.rva + s.mapped_size});
    }
    bytes.resize(uint64_t{pages} * kPage, 0);
    for (uint32_t first = 0; first < pages;) {
        uint32_t last = first;
        while (last + 1 < pages && prot[last + 1] == prot[first]) ++last;
        uint32_t size = (last - first + 1) * kPage;
        map(base_ + first * kPage, size, prot[first], "the image");
        first = last + 1;
    }
    check(uc_mem_write(uc_, base_, bytes.data(), bytes.size()), "write the image");
}

uint32_t EmulatedRuntime::add_stub(StubSlot slot) {
    if ((stubs_.size() + 1) * kStubStride > kStubSpan) throw HostError(describe() + ": too many stubs");
    uint32_t address = kStubs + static_cast<uint32_t>(stubs_.size()) * kStubStride;
    stubs_.push_back(std::move(slot));
    exits_.push_back(address);
    return address;
}

uint32_t EmulatedRuntime::reg(uc_x86_reg r) const {
    uint32_t value = 0;  // 16-bit registers fill the low half
    check(uc_reg_read(uc_, r, &value), "read a register");
    return value;
}

uint32_t EmulatedRuntime::eip() const noexcept {
    uint32_t value = 0;
    uc_reg_read(uc_, UC_X86_REG_EIP, &value);
    return value;
}

void EmulatedRuntime::set_reg(uc_x86_reg r, uint32_t value) {
    check(uc_reg_write(uc_, r, &value), "write a register");
}

uint32_t EmulatedRuntime::read32(uint32_t address) const {
    uint32_t value;
    read(Addr{address}, &value, sizeof value);
    return value;
}

void EmulatedRuntime::write32(uint32_t address, uint32_t value) { write(Addr{address}, &value, sizeof value); }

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

void EmulatedRuntime::read(Addr address, void* out, std::size_t size) const {
    if (size == 0) return;
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address ||
        uc_mem_read(uc_, address, out, size) != UC_ERR_OK)
        throw HostError(describe() + ": read of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

void EmulatedRuntime::write(Addr address, const void* in, std::size_t size) {
    if (size == 0) return;
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address ||
        uc_mem_write(uc_, address, in, size) != UC_ERR_OK)
        throw HostError(describe() + ": write of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

Addr EmulatedRuntime::allocate(std::size_t size) {
    uint32_t start = (heap_next_ + 15) & ~15u;
    if (size > kHeapSize || uint64_t{start} + size + kHeapGap > kHeap + kHeapSize)
        throw HostError(describe() + ": host memory exhausted (" + std::to_string(size) + " bytes asked)");
    allocations_[start] = static_cast<uint32_t>(size);
    heap_next_ = start + static_cast<uint32_t>(size) + kHeapGap;
    return start;  // the heap is never reused, so it is still zero
}

Addr EmulatedRuntime::make_panel_table(PanelServices* services) {
    uint32_t table = static_cast<uint32_t>(allocate(kPanelTableSize));
    panel_services_.push_back(services);
    for (uint32_t offset = 0; offset < kPanelTableSize; offset += 4) {
        StubSlot slot;
        slot.kind = StubSlot::Kind::panel;
        slot.table = panel_services_.size() - 1;
        for (const PanelEntry& entry : kPanelEntries)
            if (entry.offset == offset) slot.panel = &entry;
        slot.name = "panel table entry " + short_hex(offset) +
                    (slot.panel ? std::string(" (") + slot.panel->name + ")" : "");
        write32(table + offset, add_stub(std::move(slot)));
    }
    check(uc_ctl_set_exits(uc_, exits_.data(), exits_.size()), "set exits");
    return table;
}

std::optional<Bitmap> EmulatedRuntime::bitmap(uint32_t id) const {
    auto it = image_.bitmaps().find(id);
    if (it == image_.bitmaps().end()) return std::nullopt;
    return Bitmap{id, it->second};
}

std::vector<uint32_t> EmulatedRuntime::bitmap_ids() const {
    std::vector<uint32_t> ids;
    for (const auto& [id, dib] : image_.bitmaps()) ids.push_back(id);
    return ids;
}

// --- memory policy ---------------------------------------------------------------------

bool EmulatedRuntime::write_allowed(uint64_t address, uint64_t size) const {
    uint64_t end = address + size;
    if (address >= kStackLow && end <= kStackTop) return true;
    for (const Range& r : writable_sections_)
        if (address >= r.begin && end <= r.end) return true;
    auto it = allocations_.upper_bound(static_cast<uint32_t>(std::min<uint64_t>(address, 0xFFFFFFFFu)));
    if (it == allocations_.begin()) return false;
    --it;
    return address >= it->first && end <= uint64_t{it->first} + it->second;
}

std::string EmulatedRuntime::where(uint64_t address) const {
    if (address >= base_ && address < uint64_t{base_} + image_.size_of_image()) {
        const pe::Section* s = image_.section_at(static_cast<uint32_t>(address - base_));
        return s ? "in read-only section " + s->name + " of " + image_.label()
                 : "in the headers of " + image_.label();
    }
    if (address >= kHeap && address < kHeap + kHeapSize) {
        auto it = allocations_.upper_bound(static_cast<uint32_t>(address));
        if (it != allocations_.begin()) {
            --it;
            uint64_t end = uint64_t{it->first} + it->second;
            if (address >= end)
                return std::to_string(address - end) + " bytes past the end of host allocation " +
                       hex(it->first) + " (" + std::to_string(it->second) + " bytes)";
            return "across the end of host allocation " + hex(it->first) + " (" +
                   std::to_string(it->second) + " bytes)";
        }
        return "in unallocated host memory";
    }
    if (address >= kStackLow && address < kStackTop) return "across the end of the stack";
    if (address >= kTrampolines && address < kStubs + kStubSpan) return "in the host's stub area";
    return "outside the module's writable memory";
}

void EmulatedRuntime::fault(std::string message) {
    if (fault_.empty()) fault_ = std::move(message);
}

// --- hooks -------------------------------------------------------------------------------

void EmulatedRuntime::count(uint64_t instructions) {
    instructions_ += instructions;
    call_instructions_ += instructions;
    if (call_instructions_ > options_.max_instructions_per_call) {
        fault("ran more than " + std::to_string(options_.max_instructions_per_call) +
              " instructions in one call (endless loop?) at eip " + hex(eip()));
        uc_emu_stop(uc_);
    }
}

void EmulatedRuntime::on_block(uc_engine* uc, uint64_t address, uint32_t size, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    auto [it, fresh] = rt->block_icount_.try_emplace(address, 0);
    if (fresh) {
        // The block is being executed, so this finds its translation rather than making one.
        uc_tb tb{};
        if (uc_ctl_request_cache(uc, address, &tb) != UC_ERR_OK || tb.size != size || tb.icount == 0) {
            rt->fault("cannot count the instructions of the block at " + hex(address));
            uc_emu_stop(uc);
            return;
        }
        it->second = tb.icount;
    }
    rt->count(it->second);
}

void EmulatedRuntime::on_instruction(uc_engine*, uint64_t, uint32_t, void* self) {
    static_cast<EmulatedRuntime*>(self)->count(1);
}

void EmulatedRuntime::on_write(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    if (rt->write_allowed(address, static_cast<uint64_t>(size))) return;
    uint32_t eip = rt->eip();
    if (eip == kFstpResult) return;  // the host's own store of a float result
    rt->fault("write of " + std::to_string(size) + " bytes at " + hex(address) + " " + rt->where(address) +
              " (eip " + hex(eip) + ")");
    uc_emu_stop(uc);
}

bool EmulatedRuntime::on_invalid(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    std::string what;
    switch (type) {
    case UC_MEM_READ_UNMAPPED: what = "read of " + std::to_string(size) + " bytes at unmapped address "; break;
    case UC_MEM_WRITE_UNMAPPED: what = "write of " + std::to_string(size) + " bytes at unmapped address "; break;
    case UC_MEM_FETCH_UNMAPPED: what = "jump to unmapped address "; break;
    case UC_MEM_WRITE_PROT: what = "write of " + std::to_string(size) + " bytes to read-only memory at "; break;
    case UC_MEM_READ_PROT: what = "read of " + std::to_string(size) + " bytes from unreadable memory at "; break;
    case UC_MEM_FETCH_PROT: what = "execution of non-executable memory at "; break;
    default: what = "invalid memory access at "; break;
    }
    rt->fault(what + hex(address) + " (eip " + hex(rt->eip()) + ")");
    return false;
}

void EmulatedRuntime::on_interrupt(uc_engine* uc, uint32_t number, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    rt->fault("CPU exception " + std::to_string(number) + " (" + exception_name(number) + ") at eip " +
              hex(rt->eip()));
    uc_emu_stop(uc);
}

bool EmulatedRuntime::on_invalid_instruction(uc_engine*, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    rt->fault("invalid instruction at eip " + hex(rt->eip()));
    return false;
}

// --- calls -------------------------------------------------------------------------------

uint32_t EmulatedRuntime::call_entry(Addr fn, uint32_t reason) {
    if (fn == 0) {
        if (image_.entry_rva() == 0) return 0;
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

    uint32_t esp = kStackStart;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) {
        esp -= 4;
        write32(esp, *it);
    }
    esp -= 4;
    write32(esp, real_result ? kRealReturn : kStop);
    set_reg(UC_X86_REG_ESP, esp);
    for (const SavedRegister& r : kCalleeSaved) set_reg(r.reg, r.sentinel);
    set_reg(UC_X86_REG_EAX, 0);
    set_reg(UC_X86_REG_ECX, 0);
    set_reg(UC_X86_REG_EDX, 0);
    set_reg(UC_X86_REG_EFLAGS, kFlags);
    set_reg(UC_X86_REG_FPSW, 0);  // empty stack, no sticky exceptions left from a failed call
    set_reg(UC_X86_REG_FPTAG, 0xFFFF);
    call_instructions_ = 0;

    run(fn, real_result ? kRealReturn : kStop);

    uint32_t after = reg(UC_X86_REG_ESP);
    if (after != kStackStart) {
        int64_t expected = 4 * static_cast<int64_t>(args.size());
        int64_t popped = int64_t{after} - kStackStart + expected;
        throw HostError(label() + " broke the stdcall convention: it must pop " + std::to_string(expected) +
                        " argument bytes, it popped " + std::to_string(popped));
    }
    for (const SavedRegister& r : kCalleeSaved)
        if (uint32_t value = reg(r.reg); value != r.sentinel)
            throw HostError(label() + " did not preserve " + r.name + " (" + hex(r.sentinel) + " became " +
                            hex(value) + ")");
    // The x87 stack was empty at the call: a float result leaves exactly one value.
    uint32_t top = (reg(UC_X86_REG_FPSW) >> 11) & 7;
    if (real_result && top == 0) throw HostError(label() + " returned no value in ST(0)");
    uint32_t expected_top = real_result ? 7 : 0;
    if (top != expected_top)
        throw HostError(label() + " left the x87 stack unbalanced (top of stack " + std::to_string(top) +
                        ", expected " + std::to_string(expected_top) + ")");
    uint32_t eax = reg(UC_X86_REG_EAX);
    if (real_result) run(kFstpResult, kStop);  // pops ST(0) into the result slot
    return eax;
}

void EmulatedRuntime::run(uint32_t start, uint32_t stop) {
    auto what = [this] { return call_label(); };
    uint32_t eip = start;
    for (;;) {
        fault_.clear();
        uc_err err = uc_emu_start(uc_, eip, 0, 0, 0);
        if (!fault_.empty()) throw HostError(what() + ": " + fault_);
        eip = reg(UC_X86_REG_EIP);
        if (err != UC_ERR_OK) throw HostError(what() + ": " + uc_strerror(err) + " at eip " + hex(eip));
        if (eip == stop) return;
        if (eip >= kStubs && eip < kStubs + kStubSpan && (eip - kStubs) % kStubStride == 0 &&
            (eip - kStubs) / kStubStride < stubs_.size()) {
            eip = dispatch_stub(stubs_[(eip - kStubs) / kStubStride], eip);
            continue;
        }
        throw HostError(what() + ": emulation stopped at unexpected eip " + hex(eip));
    }
}

uint32_t EmulatedRuntime::dispatch_stub(const StubSlot& slot, uint32_t) {
    uint32_t esp = reg(UC_X86_REG_ESP);
    uint32_t return_to = read32(esp);
    current_stub_ = &slot.name;
    stub_args_ = esp + 4;

    stubs::StubResult result;
    stubs::CallConv conv;
    unsigned words;
    if (slot.kind == StubSlot::Kind::import) {
        if (slot.spec == nullptr)
            throw HostError(describe() + ": call to unimplemented import " + slot.name + " (returning to " +
                            hex(return_to) + ")");
        conv = slot.spec->conv;
        words = slot.spec->arg_words;
        result = slot.spec->fn(*this);
    } else {
        if (slot.panel == nullptr)
            throw HostError(describe() + ": call to " + slot.name + ", which this host does not provide (returning to " +
                            hex(return_to) + ")");
        conv = slot.panel->conv;
        words = slot.panel->arg_words;
        result = run_panel_entry(slot);
    }

    current_stub_ = &no_stub_;
    uint32_t next = esp + 4 + (conv == stubs::CallConv::stdcall_ ? 4 * words : 0);
    switch (result.kind) {
    case stubs::StubResult::Kind::real:
        // Back through the guest's fld, so ST(0) is pushed exactly as an x87 load does.
        write(Addr{kFldSlot}, &result.st0, sizeof result.st0);
        next -= 4;
        write32(next, return_to);
        set_reg(UC_X86_REG_ESP, next);
        return kFldReturn;
    case stubs::StubResult::Kind::integer:
        set_reg(UC_X86_REG_EAX, result.eax);
        break;
    case stubs::StubResult::Kind::none:
        break;
    }
    set_reg(UC_X86_REG_ESP, next);
    return return_to;
}

stubs::StubResult EmulatedRuntime::run_panel_entry(const StubSlot& slot) {
    PanelServices* services = panel_services_.at(slot.table);
    if (services == nullptr) throw HostError(describe() + ": " + slot.name + " has no services behind it");
    if (slot.panel->offset == 0x90) return stubs::StubResult::integer(services->trigger_key_event(arg(0), arg(1)));
    services->lookup_var(arg(0));
    return stubs::StubResult::none();
}

// --- stub context ------------------------------------------------------------------------

uint32_t EmulatedRuntime::arg(unsigned word) {
    uint32_t value;
    uint64_t address = uint64_t{stub_args_} + 4ull * word;
    if (address + 4 > kStackTop || uc_mem_read(uc_, address, &value, 4) != UC_ERR_OK)
        throw HostError(describe() + ": " + *current_stub_ + ": argument " + std::to_string(word) +
                        " lies outside the stack");
    return value;
}

void EmulatedRuntime::read_memory(uint32_t address, void* out, std::size_t size) {
    if (size != 0 && (uint64_t{address} + size > 0x100000000ull || uc_mem_read(uc_, address, out, size) != UC_ERR_OK))
        throw HostError(describe() + ": " + *current_stub_ + ": read of " + std::to_string(size) + " bytes at " +
                        hex(address) + " outside guest memory");
}

void EmulatedRuntime::write_memory(uint32_t address, const void* in, std::size_t size) {
    if (size == 0) return;
    if (!write_allowed(address, size)) {
        uint64_t end = uint64_t{address} + size;
        uint64_t bad = address;
        while (bad < end && write_allowed(bad, 1)) ++bad;  // the first byte that may not be written
        throw HostError(describe() + ": " + *current_stub_ + ": write of " + std::to_string(size) + " bytes at " +
                        hex(address) + " reaches " + hex(bad) + " " + where(bad) + " (called from " +
                        hex(read32(stub_args_ - 4)) + ")");
    }
    if (uc_mem_write(uc_, address, in, size) != UC_ERR_OK)
        throw HostError(describe() + ": " + *current_stub_ + ": write of " + std::to_string(size) + " bytes at " +
                        hex(address) + " outside guest memory");
}

std::string EmulatedRuntime::read_string(uint32_t address, std::size_t limit) {
    std::string text;
    uint64_t at = address;
    while (text.size() < limit) {
        uint64_t chunk = std::min<uint64_t>(kPage - at % kPage, limit - text.size());
        char buffer[kPage];
        if (at + chunk > 0x100000000ull || uc_mem_read(uc_, at, buffer, chunk) != UC_ERR_OK)
            throw HostError(describe() + ": " + *current_stub_ + ": text at " + hex(address) +
                            " runs into unmapped memory at " + hex(at));
        const void* nul = std::memchr(buffer, 0, chunk);
        if (nul != nullptr) {
            text.append(buffer, static_cast<const char*>(nul) - buffer);
            return text;
        }
        text.append(buffer, chunk);
        at += chunk;
    }
    return text;
}

}  // namespace

std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path, const EmulatorOptions& options) {
    return std::make_unique<EmulatedRuntime>(pe::Image::load_file(path), options);
}

std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path) {
    return load_emulated_module(path, EmulatorOptions{});
}

}  // namespace host
