/*
 * Loads a 32-bit Windows PE image into a Unicorn i386 engine and lets the host call its functions
 * like ordinary C++ methods. The constructor lays out guest memory, points each import slot at a
 * small stub and installs the hooks; after that a call builds a stack frame, starts emulation and
 * ends when the module returns into a trampoline. Stubs and trampolines raise the same software
 * interrupt, and the interrupt hook tells by its address whether to serve a host function or to
 * end the call. Hooks leave a message or an exception in the object, and the call throws it once
 * emulation has stopped. This per-call state is shared, so one call must end before the next
 * begins.
 */
#include "host/emulated_runtime.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "host/pe_image.h"
#include "host/stubs/stub_api.h"

namespace host {
namespace {

// Guest address space. The low 64 KiB stay unmapped so that null pointers fault.
constexpr uint32_t kPage = 0x1000;
// Emulation never stops for a stub or a return: the code there raises this interrupt and
// the interrupt hook does the host's part. A stop and restart costs far more, and unicorn
// throws away the translated blocks at every exit address each time it returns.
constexpr uint8_t kHostInterrupt = 0x81;
constexpr uint32_t kTrampolines = 0x00010000;          // read+execute
constexpr uint32_t kReturnStop = kTrampolines + 0x00;  // int: a call without float result is over
// The fstp is a guest store and so passes through on_write. Its target has to lie in memory that
// write_allowed accepts, which is why the result goes to the top of the stack and not to the
// scratch page. The instruction is 6 bytes long (two of opcode, four of address), hence the + 6 of
// kRealStop.
constexpr uint32_t kRealReturn = kTrampolines + 0x10;  // fstp qword [kResultSlot], then
constexpr uint32_t kRealStop = kRealReturn + 6;        //   int: the float result is stored
constexpr uint32_t kScratch = 0x00011000;              // read+write, host only
// serve_stub puts a float result here, and the fld in the stub's code loads it onto the x87 stack.
constexpr uint32_t kFldSlot = kScratch + 0x08;
constexpr uint32_t kStubs = 0x00020000;  // one piece of code per stub
constexpr uint32_t kStubSpan = 0x00010000;
// The stride turns an address into an index into stubs_ and back. The span of 0x10000 bytes holds
// 4096 stubs, shared by the imports and by the panel tables, which take 41 each.
constexpr uint32_t kStubStride = 16;
constexpr uint32_t kStackLow = 0x00100000;  // guard pages below stay unmapped
constexpr uint32_t kStackTop = 0x00200000;
// A callee that pops its arguments correctly brings ESP back to exactly this value, and
// check_return relies on that. With three arguments the frame is 16 bytes: ESP starts at 0x1FFFB0,
// the ret takes 4 bytes and the arguments 12, which gives 0x1FFFC0 again.
constexpr uint32_t kStackStart = kStackTop - 0x40;  // ESP before a host call pushes anything
constexpr uint32_t kResultSlot = kStackTop - 0x10;  // above every call's frame
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x01000000;
// The gap belongs to no allocation, so a module's store just past the end of a block is refused
// instead of landing in the next block.
constexpr uint32_t kHeapGap = 16;           // unowned bytes between allocations
// The image has to start at or above this address (0x02000000), clear of the regions the host maps
// for itself.
constexpr uint32_t kReservedEnd = kHeap + kHeapSize;
constexpr uint32_t kFallbackBase = 0x10000000;

// The low six bits mask all x87 exceptions. The constructor sets this once; calls reset the status
// and tag words but not the control word, so a change made by the module lasts into later calls.
constexpr uint16_t kControlWord = 0x027F;  // Windows thread default: 53-bit, round to nearest
constexpr uint32_t kMxcsr = 0x1F80;
constexpr uint32_t kFlags = 0x00000202;    // IF set, DF clear

// 41 entries of 4 bytes; the last one is at 0xA0.
constexpr std::size_t kPanelTableSize = 0xA4;

struct SavedRegister {
    uc_x86_reg reg;
    const char* name;
    uint32_t sentinel;  // unmapped, so a clobbered register used as a pointer faults
};
// call and check_return address these four by position, from 0 to 3, in their register batches. An
// entry added or removed here needs the same change in both id lists.
constexpr SavedRegister kCalleeSaved[] = {
    {UC_X86_REG_EBX, "EBX", 0xB0000001},
    {UC_X86_REG_ESI, "ESI", 0xB0000002},
    {UC_X86_REG_EDI, "EDI", 0xB0000003},
    {UC_X86_REG_EBP, "EBP", 0xB0000004},
};

// The host functions behind the panel function table; every other entry fails when called.
struct PanelEntry {
    // Byte offset in the table. make_panel_table matches entries by it, and run_panel_entry picks
    // the host function by it.
    uint32_t offset;
    const char* name;
    stubs::CallConv conv;
    // For a stdcall entry this sets how many bytes the stub's ret pops (2 words give ret 8). A
    // wrong number shifts the module's ESP after the call.
    unsigned arg_words;
};
// A new entry also needs its own branch in run_panel_entry, which sends each offset other than
// 0x90 to lookup_var.
constexpr PanelEntry kPanelEntries[] = {
    {0x90, "trigger_key_event", stubs::CallConv::stdcall_, 2},
    {0xA0, "lookup_var", stubs::CallConv::stdcall_, 1},
};

// Pads to eight digits, so guest addresses line up; larger values simply grow. The longest text is
// 18 characters and the terminator, within the 24 of the buffer.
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

// The numbers are the x86 exception vectors. A software interrupt made by the module itself
// usually ends in the default case.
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

// Zeroed host memory that backs guest memory (uc_mem_map_ptr), so the host reads and
// writes it without going through the emulator.
class HostBlock {
public:
    // Anonymous pages come zeroed from the kernel, and allocate counts on that. When the mapping
    // fails the constructor throws, so the destructor does not run and munmap does not see a bad
    // pointer.
    explicit HostBlock(std::size_t size) : size_(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw HostError("cannot reserve " + std::to_string(size) + " bytes of guest memory");
        data_ = static_cast<uint8_t*>(p);
    }
    ~HostBlock() { munmap(data_, size_); }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// StubContext is a private base because only the stub functions need it: serve_stub passes *this
// to them, and through it they read arguments and touch guest memory. The per-call fields further
// down serve a single running call, which in_call_ enforces.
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
    // The module returns a double in ST(0), which the host cannot take from EAX. The call
    // therefore returns through kRealReturn, whose fstp stores the value at kResultSlot, and it is
    // read from there once check_return has accepted the call.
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
    // What stands behind one stub. The position in stubs_ decides the stub's address, so slots are
    // appended and not removed. With neither spec nor panel set the stub still exists, but calling
    // it throws an error that names it.
    struct StubSlot {
        enum class Kind { import, panel } kind = Kind::import;
        std::string name;                        // "USER32.dll!wsprintfA", "panel table entry 0x90"
        const stubs::StubSpec* spec = nullptr;   // import with a host implementation
        const PanelEntry* panel = nullptr;       // panel entry with a host implementation
        // Index into panel_services_, which tells two panel tables apart although their entries
        // have the same offsets. Used for panel slots only.
        std::size_t table = 0;
    };
    struct Range {
        uint32_t begin;
        uint32_t end;
    };
    // Guest memory the host reaches directly: [begin, end) is host + (address - begin).
    struct Direct {
        uint32_t begin;
        uint32_t end;
        uint8_t* host;
        // One flag per page counted from begin; it is set for executable image pages. A null
        // pointer promises that the block holds no code, and guest_write then skips dropping
        // translations.
        const std::vector<bool>* code_pages;  // pages that may hold translated code, or none
    };

    // StubContext
    uint32_t arg(unsigned word) override;
    void read_memory(uint32_t address, void* out, std::size_t size) override;
    void write_memory(uint32_t address, const void* in, std::size_t size) override;
    std::string read_string(uint32_t address, std::size_t limit) override;
    // Without a sink the request is dropped silently, so a module may play sounds before on_sound
    // was called.
    void play_sound(const SoundRequest& request) override {
        if (sound_sink_) sound_sink_(request);
    }
    const std::string& current_stub() const override { return *current_stub_; }

    void check(uc_err err, const std::string& what) const;
    void map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what);
    uint8_t* map_direct(uint32_t address, uint32_t size, uint32_t prot, const std::string& what);
    void map_callbacks(uint32_t address, uint32_t size, const std::string& what);  // read+write, no execute
    void map_image(std::vector<uint8_t> bytes);
    uint32_t add_stub(StubSlot slot);
    uint32_t reg(uc_x86_reg r) const;
    uint32_t eip() const noexcept;  // for hooks, which must not throw
    void set_reg(uc_x86_reg r, uint32_t value);
    uint32_t read32(uint32_t address) const;
    void write32(uint32_t address, uint32_t value);
    uint32_t guest(Addr address, const char* what) const;

    // Host memory behind [address, address + size), or nullptr when it is not one direct block.
    uint8_t* direct(uint64_t address, uint64_t size) const;
    const Direct* direct_block(uint64_t address, uint64_t size) const;
    bool may_hold_code(uint64_t address, uint64_t size) const;
    bool guest_read(uint64_t address, void* out, std::size_t size) const;
    bool guest_write(uint64_t address, const void* in, std::size_t size);

    bool write_allowed(uint64_t address, uint64_t size) const;
    std::string where(uint64_t address) const;
    void fault(std::string message);
    // Runs host work inside a hook: an exception is kept for the caller and stops emulation.
    template <typename Work>
    void guarded(Work&& work) noexcept;

    uint32_t call(Addr fn, std::initializer_list<uint32_t> args, bool real_result, const char* what);
    // The stdcall, callee-saved and x87 checks of a call that has returned; its EAX.
    uint32_t check_return();
    // Built only for a message: most calls succeed, and they are the hot path.
    std::string call_label() const { return describe() + ": " + call_what_ + " at " + hex(call_fn_); }
    const StubSlot* stub_at(uint32_t address) const;
    void serve_stub(const StubSlot& slot);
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
    // Members are destroyed in reverse order of declaration, so engine_ has to stay below this
    // line: uc_close must run while the mapped memory still exists.
    std::vector<std::unique_ptr<HostBlock>> blocks_;  // outlive the engine, which maps them
    std::vector<Direct> direct_;
    std::vector<bool> image_code_pages_;
    Engine engine_;
    uc_engine* uc_ = nullptr;
    uint32_t base_ = 0;
    std::vector<Range> writable_sections_;
    // Keyed by start so that write_allowed and where can find the nearest block at or below an
    // address with upper_bound. The size is the one asked for, not rounded up, so even the first
    // byte past the end counts as outside.
    std::map<uint32_t, uint32_t> allocations_;  // start -> size
    uint32_t heap_next_ = kHeap;
    // While a stub runs, serve_stub holds a reference to its slot and current_stub_ points to the
    // slot's name. Appending may move the elements, so no stub may be added during that time.
    std::vector<StubSlot> stubs_;
    // Not owned. A pointer has to stay valid for as long as the module may call through its table;
    // null is accepted and fails only when an entry with a host function is called.
    std::vector<PanelServices*> panel_services_;
    std::function<void(const SoundRequest&)> sound_sink_;

    bool in_call_ = false;
    const char* call_what_ = "";
    uint32_t call_fn_ = 0;
    // Set when the call wants a float result. It tells on_interrupt which trampoline ends the
    // call, and check_return that the host's fstp has already popped the x87 stack once.
    bool call_real_ = false;
    std::size_t call_args_ = 0;
    bool call_done_ = false;        // the call came back to the host's return code
    // At most one of fault_ and pending_ is set during a call: the first report wins, and whatever
    // follows it is dropped.
    std::string fault_;
    std::exception_ptr pending_;    // thrown by host work inside a hook
    uint32_t stub_args_ = 0;  // address of argument word 0 of the running stub
    const std::string* current_stub_ = &no_stub_;
    const std::string no_stub_ = "no stub";
    // Total over the life of the runtime, while call_instructions_ starts at 0 for each call and
    // is held against the limit.
    uint64_t instructions_ = 0;
    uint64_t call_instructions_ = 0;
    struct BlockCount {
        uint32_t size = 0;  // 0: not seen yet
        uint32_t icount = 0;
    };
    uint32_t code_begin_ = 0;                 // first executable page of the image
    // One 8-byte entry for each byte address between the first and the last executable page, so
    // on_block needs no search. Sixteen pages of code take 65536 entries, or 512 KiB.
    std::vector<BlockCount> block_counts_;    // by address from code_begin_
};

// The order matters. The engine must be open before anything is mapped, the import slots are
// filled in a host copy before that copy is mapped, and the hooks come last because their address
// range depends on where the image was placed.
EmulatedRuntime::EmulatedRuntime(pe::Image image, const EmulatorOptions& options)
    : image_(std::move(image)), options_(options) {
    if (image_.has_tls())
        throw HostError(image_.label() + ": has a TLS directory, which the emulator does not run");
    check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "start the emulator");
    // Handing the engine over at once lets engine_ close it when one of the later steps throws.
    engine_.uc = uc_;

    // A preferred base inside the host's own regions is replaced: an image that asks for
    // 0x00400000 goes to 0x10000000. A base given in the options is taken as it is, and an
    // unusable one is an error rather than moved.
    base_ = image_.preferred_base();
    if (options_.image_base) {
        base_ = *options_.image_base;
    } else if (base_ < kReservedEnd) {
        base_ = kFallbackBase;
    }
    // The base must be a multiple of 64 KiB. Keeping the end at or below 0xFFFF0000 also means
    // that 32-bit sums such as base_ + pages * kPage cannot wrap, even after the size is rounded
    // up to whole pages.
    if (base_ < kReservedEnd || base_ % 0x10000 != 0 || uint64_t{base_} + image_.size_of_image() > 0xFFFF0000ull)
        throw HostError(image_.label() + ": cannot place the image at " + hex(base_));

    // Data before code: unicorn numbers its RAM in mapping order, and a store costs more when
    // its RAM shares a 4 MiB block of unicorn's page descriptors with translated code.
    map_callbacks(kStackLow, kStackTop - kStackLow, "stack");
    map_direct(kHeap, kHeapSize, UC_PROT_READ | UC_PROT_WRITE, "host memory");
    map_direct(kScratch, kPage, UC_PROT_READ | UC_PROT_WRITE, "scratch");
    map(kTrampolines, kPage, UC_PROT_READ | UC_PROT_EXEC, "trampolines");
    map(kStubs, kStubSpan, UC_PROT_READ | UC_PROT_EXEC, "stubs");

    uint8_t code[kPage];
    std::memset(code, 0xF4, sizeof code);  // hlt: never reached
    auto put_code = [&](uint32_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), code + (at - kTrampolines));
    };
    // Picks one byte of a value in little-endian order, the order in which x86 code holds
    // addresses: byte 1 of 0x001FFFF0 is 0xFF.
    auto le = [](uint32_t v, int byte) { return static_cast<uint8_t>(v >> (8 * byte)); };
    put_code(kReturnStop, {0xCD, kHostInterrupt});
    put_code(kRealReturn, {0xDD, 0x1D, le(kResultSlot, 0), le(kResultSlot, 1), le(kResultSlot, 2), le(kResultSlot, 3)});
    put_code(kRealStop, {0xCD, kHostInterrupt});
    check(uc_mem_write(uc_, kTrampolines, code, sizeof code), "write the trampolines");
    // The stub area is filled with int3, so a jump into a part that has no stub is reported as a
    // breakpoint at that address instead of running on.
    std::vector<uint8_t> int3(kStubSpan, 0xCC);
    check(uc_mem_write(uc_, kStubs, int3.data(), int3.size()), "write the stub page");

    // Imports: each slot points at its own stub, implemented or not.
    std::vector<uint8_t> bytes = image_.map_at(base_);
    for (const pe::Import& imp : image_.imports()) {
        StubSlot slot;
        slot.name = imp.display();
        // An import by ordinal has no name to look up and gets no host implementation. Like an
        // import that find_stub does not know, it loads normally and fails only if the module
        // calls it.
        if (!imp.ordinal) slot.spec = stubs::find_stub(imp.dll, imp.name);
        uint32_t address = add_stub(std::move(slot));
        // The address goes into the host's copy before mapping, so it does not matter whether the
        // import table ends up on a read-only page.
        std::memcpy(bytes.data() + imp.iat_rva, &address, 4);  // slot bounds checked at parse
    }
    map_image(std::move(bytes));

    uc_hook hook;
    // Unicorn takes the end of a hook range as inclusive, hence the - 1. The range covers only the
    // image, so the host's trampolines and stubs do not count as module instructions.
    uint64_t image_end = uint64_t{base_} + image_.size_of_image() - 1;
    if (options_.count_each_instruction)
        check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&on_instruction), this, base_,
                          image_end), "add the instruction hook");
    else
        check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&on_block), this, base_,
                          image_end), "add the block hook");
    // A begin above the end (1, 0) is Unicorn's way to ask for all addresses. The handle in hook
    // may be overwritten each time because hooks are not removed one by one; they go when the
    // engine closes.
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
    // Two set bits per register mark all eight x87 registers as empty.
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

uint8_t* EmulatedRuntime::map_direct(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) {
    // The block enters blocks_ before it is mapped, so the memory has an owner even when the
    // mapping fails. The null code_pages in the entry below means that only memory without execute
    // permission may be mapped through this method.
    blocks_.push_back(std::make_unique<HostBlock>(size));
    uint8_t* host = blocks_.back()->data();
    check(uc_mem_map_ptr(uc_, address, size, prot, host), "map " + what + " at " + hex(address));
    direct_.push_back({address, address + size, host, nullptr});
    return host;
}

// Unicorn 2.0.1 sends every guest store into writable RAM through its code-invalidation path
// (a tree allocated and freed per store, and a misaligned store byte by byte). Behind MMIO
// callbacks a store is a plain copy; the stack takes most of a module's stores.
void EmulatedRuntime::map_callbacks(uint32_t address, uint32_t size, const std::string& what) {
    static_assert(std::endian::native == std::endian::little, "guest values are copied as host integers");
    blocks_.push_back(std::make_unique<HostBlock>(size));
    uint8_t* host = blocks_.back()->data();
    // The callbacks get an offset from the start of the region, not a guest address, and memory is
    // the host block passed to uc_mmio_map. memcpy is needed because the guest may access any odd
    // address. The default case takes 8-byte accesses and limits the copy to the size of v.
    auto load = [](uc_engine*, uint64_t offset, unsigned bytes, void* memory) -> uint64_t {
        const uint8_t* at = static_cast<const uint8_t*>(memory) + offset;
        switch (bytes) {
        case 1: return *at;
        case 2: { uint16_t v; std::memcpy(&v, at, 2); return v; }
        case 4: { uint32_t v; std::memcpy(&v, at, 4); return v; }
        default: { uint64_t v = 0; std::memcpy(&v, at, std::min<unsigned>(bytes, 8)); return v; }
        }
    };
    auto store = [](uc_engine*, uint64_t offset, unsigned bytes, uint64_t value, void* memory) {
        uint8_t* at = static_cast<uint8_t*>(memory) + offset;
        switch (bytes) {
        case 1: *at = static_cast<uint8_t>(value); break;
        case 2: { uint16_t v = static_cast<uint16_t>(value); std::memcpy(at, &v, 2); break; }
        case 4: { uint32_t v = static_cast<uint32_t>(value); std::memcpy(at, &v, 4); break; }
        default: std::memcpy(at, &value, std::min<unsigned>(bytes, 8)); break;
        }
    };
    check(uc_mmio_map(uc_, address, size, load, host, store, host), "map " + what + " at " + hex(address));
    // Host reads and writes of the stack use this entry and copy straight from or to the block,
    // past the two callbacks, which serve only the emulated code.
    direct_.push_back({address, address + size, host, nullptr});
}

// Works on three levels: the engine gets a protection per page, writable_sections_ keeps exact
// byte ranges for on_write, and image_code_pages_ marks where translated code can come from.
// Changing how one is computed means checking the other two.
void EmulatedRuntime::map_image(std::vector<uint8_t> bytes) {
    // Protection per page: the union of the sections on it; the headers are read-only.
    uint32_t pages = image_.size_of_image() / kPage + (image_.size_of_image() % kPage != 0);
    std::vector<uint32_t> prot(pages, UC_PROT_READ);
    for (const pe::Section& s : image_.sections()) {
        uint32_t p = UC_PROT_READ;
        if (s.writable()) p |= UC_PROT_WRITE;
        if (s.executable()) p |= UC_PROT_EXEC;
        // The page of the section's first byte up to the page of its last byte: a section at
        // 0x1800 with 0x1000 bytes touches pages 1 and 2. When two sections share a page, the page
        // gets the permissions of both.
        for (uint32_t page = s.rva / kPage; page < pages && page * kPage < s.rva + s.mapped_size; ++page)
            prot[page] |= p;
        // Page protection alone would let a store reach a neighbour on the same page. The exact
        // range kept here lets write_allowed refuse it.
        if (s.writable()) writable_sections_.push_back({base_ + s.rva, base_ + s.rva + s.mapped_size});
    }
    image_code_pages_.assign(pages, false);
    uint32_t first_code = pages, end_code = 0;
    for (uint32_t page = 0; page < pages; ++page) {
        image_code_pages_[page] = (prot[page] & UC_PROT_EXEC) != 0;
        if (image_code_pages_[page]) {
            first_code = std::min(first_code, page);
            end_code = page + 1;
        }
    }
    // An image without executable pages leaves the count table empty, and on_block then finds no
    // entry for any address.
    if (first_code < end_code) {
        code_begin_ = base_ + first_code * kPage;
        block_counts_.resize(std::size_t{end_code - first_code} * kPage);
    }

    blocks_.push_back(std::make_unique<HostBlock>(std::size_t{pages} * kPage));
    uint8_t* host = blocks_.back()->data();
    std::memcpy(host, bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t{pages} * kPage));
    // Adjacent pages with equal protection become one mapping: R, RX, RX, RW gives three. They all
    // point into the same host block, so direct_ needs only one entry for the whole image.
    for (uint32_t first = 0; first < pages;) {
        uint32_t last = first;
        while (last + 1 < pages && prot[last + 1] == prot[first]) ++last;
        uint32_t size = (last - first + 1) * kPage;
        check(uc_mem_map_ptr(uc_, base_ + first * kPage, size, prot[first], host + std::size_t{first} * kPage),
              "map the image at " + hex(base_ + first * kPage));
        first = last + 1;
    }
    direct_.push_back({base_, base_ + pages * kPage, host, &image_code_pages_});
}

uint32_t EmulatedRuntime::add_stub(StubSlot slot) {
    // The first stub is at 0x20000, the second at 0x20010. Tables made later draw from the same
    // 4096 places, so this limit also covers repeated make_panel_table calls.
    if ((stubs_.size() + 1) * kStubStride > kStubSpan) throw HostError(describe() + ": too many stubs");
    uint32_t address = kStubs + static_cast<uint32_t>(stubs_.size()) * kStubStride;
    // int kHostInterrupt: the hook runs the stub, sets EAX, and ECX = 1 for a float result;
    // jecxz over the fld that pushes that result exactly as an x87 load does; ret pops the
    // arguments of a stdcall function.
    unsigned pop = 0;
    // In stdcall the callee removes its arguments: two words make ret 8, encoded C2 08 00. For
    // other conventions the caller cleans up and the ret pops 0. A slot without an implementation
    // keeps 0, which has no effect because serve_stub throws first.
    if (slot.spec != nullptr && slot.spec->conv == stubs::CallConv::stdcall_) pop = 4 * slot.spec->arg_words;
    if (slot.panel != nullptr && slot.panel->conv == stubs::CallConv::stdcall_) pop = 4 * slot.panel->arg_words;
    auto le = [](uint32_t v, int byte) { return static_cast<uint8_t>(v >> (8 * byte)); };
    // The 6 after the jecxz opcode is the length of the fld. With ECX = 0 the jump goes over it
    // straight to the ret; any other encoding of the load needs a new distance.
    const uint8_t code[] = {0xCD, kHostInterrupt,
                            0xE3, 0x06,
                            0xDD, 0x05, le(kFldSlot, 0), le(kFldSlot, 1), le(kFldSlot, 2), le(kFldSlot, 3),
                            0xC2, le(pop, 0), le(pop, 1)};
    static_assert(sizeof code <= kStubStride);
    check(uc_mem_write(uc_, address, code, sizeof code), "write a stub");
    // Panel tables may be made between calls, after code has already run. If the int3 filler at
    // this address was translated earlier, the engine would keep executing it instead of the new
    // stub.
    check(uc_ctl_remove_cache(uc_, address, address + kStubStride), "drop old code at a stub");
    stubs_.push_back(std::move(slot));
    return address;
}

uint32_t EmulatedRuntime::reg(uc_x86_reg r) const {
    uint32_t value = 0;  // 16-bit registers fill the low half
    check(uc_reg_read(uc_, r, &value), "read a register");
    return value;
}

uint32_t EmulatedRuntime::eip() const noexcept {
    // An error from the engine is ignored and leaves 0, because this value only goes into messages
    // or into a comparison with known stub addresses.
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
    // "#12" asks for ordinal 12. A text with anything else after the digits, such as "#12a", and a
    // lone "#" are looked up as ordinary names.
    if (name.size() > 1 && name[0] == '#') {
        char* end = nullptr;
        unsigned long ordinal = std::strtoul(name.c_str() + 1, &end, 10);
        if (*end == '\0') return base_ + image_.export_rva(static_cast<uint32_t>(ordinal));
    }
    return base_ + image_.export_rva(name);
}

const EmulatedRuntime::Direct* EmulatedRuntime::direct_block(uint64_t address, uint64_t size) const {
    // The range must fit one block completely. One that starts in a block and runs past its end
    // gives null, and the callers that can handle it then go through the engine. The sum is
    // 64-bit, so an access at the top of the guest's space does not wrap to a low address.
    for (const Direct& d : direct_)
        if (address >= d.begin && address + size <= d.end) return &d;
    return nullptr;
}

uint8_t* EmulatedRuntime::direct(uint64_t address, uint64_t size) const {
    const Direct* d = direct_block(address, size);
    return d ? d->host + (address - d->begin) : nullptr;
}

bool EmulatedRuntime::may_hold_code(uint64_t address, uint64_t size) const {
    // Code lives only on executable image pages and in memory the emulator owns (the
    // trampolines and stubs), which no direct block covers.
    for (uint64_t page = address / kPage; page <= (address + size - 1) / kPage; ++page) {
        uint64_t at = page * kPage;
        auto d = std::find_if(direct_.begin(), direct_.end(), [at](const Direct& r) { return at >= r.begin && at < r.end; });
        if (d == direct_.end()) return true;
        if (d->code_pages != nullptr && (*d->code_pages)[(at - d->begin) / kPage]) return true;
    }
    return false;
}

bool EmulatedRuntime::guest_read(uint64_t address, void* out, std::size_t size) const {
    if (size == 0) return true;
    // Compares with the room left up to 4 GiB instead of adding, so a huge size cannot overflow: 4
    // bytes at 0xFFFFFFFE exceed the 2 that remain and fail.
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address) return false;
    if (const uint8_t* host = direct(address, size)) {
        std::memcpy(out, host, size);
        return true;
    }
    // Reached for the trampolines and stubs, which have no host block, and for ranges that no
    // single block covers.
    return uc_mem_read(uc_, address, out, size) == UC_ERR_OK;
}

bool EmulatedRuntime::guest_write(uint64_t address, const void* in, std::size_t size) {
    if (size == 0) return true;
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address) return false;
    // No write policy applies here: the host may write to read-only sections of the image too.
    // Stubs that write on behalf of the module have to use write_memory, which asks write_allowed
    // first.
    if (const Direct* d = direct_block(address, size)) {
        std::memcpy(d->host + (address - d->begin), in, size);
        if (d->code_pages == nullptr) return true;  // data only
    } else if (uc_mem_write(uc_, address, in, size) != UC_ERR_OK) {
        return false;
    }
    // Unicorn keeps running translated code that a host write replaced (uc_mem_write too).
    if (may_hold_code(address, size)) uc_ctl_remove_cache(uc_, address, address + size);
    return true;
}

void EmulatedRuntime::read(Addr address, void* out, std::size_t size) const {
    if (!guest_read(address, out, size))
        throw HostError(describe() + ": read of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

void EmulatedRuntime::write(Addr address, const void* in, std::size_t size) {
    if (!guest_write(address, in, size))
        throw HostError(describe() + ": write of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

Addr EmulatedRuntime::allocate(std::size_t size) {
    // Starts are multiples of 16. After a first block of 0xA4 bytes at 0x01000000, heap_next_ is
    // 0x010000B4 with the gap, so the next block starts at 0x010000C0. An allocation of 0 bytes
    // still gets an address of its own, but no byte of it may be written by the module.
    uint32_t start = (heap_next_ + 15) & ~15u;
    // The size is tested on its own first, which keeps the sum after it from overflowing and makes
    // the casts to 32 bits below lossless.
    if (size > kHeapSize || uint64_t{start} + size + kHeapGap > kHeap + kHeapSize)
        throw HostError(describe() + ": host memory exhausted (" + std::to_string(size) + " bytes asked)");
    allocations_[start] = static_cast<uint32_t>(size);
    heap_next_ = start + static_cast<uint32_t>(size) + kHeapGap;
    return start;  // the heap is never reused, so it is still zero
}

// Each of the 41 entries gets its own stub, including those without a host function, so a call to
// one of them gives an error with its offset instead of a jump to address 0. Every table has its
// own set, because the slot also records which services belong to it.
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
    // The rule for stores by the module and for stubs that write in its name: the whole range must
    // lie in the stack, in one writable section or in one host allocation. It is stricter than the
    // page protection, which cannot see where a section or an allocation ends.
    uint64_t end = address + size;
    if (address >= kStackLow && end <= kStackTop) return true;
    for (const Range& r : writable_sections_)
        if (address >= r.begin && end <= r.end) return true;
    // upper_bound finds the first block that starts after the address, so the one before it is the
    // only candidate. For a block of 0xA4 bytes at 0x01000000, a 4-byte store at 0x010000A2 would
    // end at 0x010000A6, past 0x010000A4, and is refused.
    auto it = allocations_.upper_bound(static_cast<uint32_t>(std::min<uint64_t>(address, 0xFFFFFFFFu)));
    if (it == allocations_.begin()) return false;
    --it;
    return address >= it->first && end <= uint64_t{it->first} + it->second;
}

std::string EmulatedRuntime::where(uint64_t address) const {
    // Expects an address whose write has already been refused, and its wording depends on that: an
    // address inside the stack or inside an allocation can then only mean that the write runs over
    // the end.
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
            // For a block of 164 bytes at 0x01000000, a store at 0x010000A8 is described as 4
            // bytes past the end.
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
    // Keeps the first report of a call. Later ones are often consequences of it and would hide the
    // cause.
    if (fault_.empty() && !pending_) fault_ = std::move(message);
}

template <typename Work>
void EmulatedRuntime::guarded(Work&& work) noexcept {
    // The hook is called from Unicorn's C code, which a C++ exception must not unwind. It is kept
    // here, and call rethrows it unchanged after uc_emu_start has returned, so its type survives.
    try {
        work();
    } catch (...) {
        if (fault_.empty() && !pending_) pending_ = std::current_exception();
        uc_emu_stop(uc_);
    }
}

// --- hooks -------------------------------------------------------------------------------

void EmulatedRuntime::count(uint64_t instructions) {
    // With the block hook, the instructions of a whole block are added when it starts. The limit
    // is therefore noticed at a block boundary, and a block that faults half way still counts in
    // full; with a limit of 1000 and 998 counted, a block of 5 triggers the error at 1003.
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
    // Blocks start only on executable pages of the image: a flat table by address.
    uint64_t index = address - rt->code_begin_;
    BlockCount unknown{};
    BlockCount& known = index < rt->block_counts_.size() ? rt->block_counts_[index] : unknown;
    // A fresh entry has size 0 and so does not match a real block. A different size at a known
    // address means that another block now starts there, for example after the code was changed,
    // and its count has to be fetched again.
    if (known.size != size) {
        // The block is being executed, so this finds its translation rather than making one.
        uc_tb tb{};
        if (uc_ctl_request_cache(uc, address, &tb) != UC_ERR_OK || tb.size != size || tb.icount == 0) {
            rt->fault("cannot count the instructions of the block at " + hex(address));
            uc_emu_stop(uc);
            return;
        }
        known = {size, tb.icount};
    }
    rt->count(known.icount);
}

// Replaces on_block when count_each_instruction is set; the constructor installs one or the other,
// so nothing is counted twice.
void EmulatedRuntime::on_instruction(uc_engine*, uint64_t, uint32_t, void* self) {
    static_cast<EmulatedRuntime*>(self)->count(1);
}

// Page protection already stops stores to read-only pages; this hook adds the finer limits of
// write_allowed. It sees only stores by emulated code, which is why write_memory makes the same
// test for stubs.
void EmulatedRuntime::on_write(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    if (rt->write_allowed(address, static_cast<uint64_t>(size))) return;
    uint32_t eip = rt->eip();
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
    // False tells Unicorn that the access was not repaired, and uc_emu_start ends with an error.
    // call looks at fault_ before that error code, so the caller gets the detailed message.
    return false;
}

void EmulatedRuntime::on_interrupt(uc_engine* uc, uint32_t number, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    uint32_t eip = rt->eip();  // unicorn has already moved past a software interrupt
    if (number == kHostInterrupt) {
        // The int is 2 bytes long: a stub at 0x20010 arrives here with eip 0x20012. The address
        // alone decides what is meant, so an int of the same number inside the module matches no
        // stub and is reported as a CPU exception.
        uint32_t at = eip - 2;  // the int instruction
        if (at == (rt->call_real_ ? kRealStop : kReturnStop)) {
            rt->call_done_ = true;
            uc_emu_stop(uc);
            return;
        }
        // The trampoline that does not belong to this kind of call. Ending here would mean a float
        // result that nobody asked for, or one that was not stored.
        if (at == kReturnStop || at == kRealStop) {
            rt->fault("emulation stopped at unexpected eip " + hex(at));
            uc_emu_stop(uc);
            return;
        }
        if (const StubSlot* slot = rt->stub_at(at)) {
            // Emulation is not stopped on success: when the hook returns, the guest goes on with
            // the jecxz behind the int.
            rt->guarded([rt, slot] { rt->serve_stub(*slot); });
            return;
        }
    }
    rt->fault("CPU exception " + std::to_string(number) + " (" + exception_name(number) + ") at eip " + hex(eip));
    uc_emu_stop(uc);
}

bool EmulatedRuntime::on_invalid_instruction(uc_engine*, void* self) {
    auto* rt = static_cast<EmulatedRuntime*>(self);
    rt->fault("invalid instruction at eip " + hex(rt->eip()));
    return false;
}

// --- calls -------------------------------------------------------------------------------

uint32_t EmulatedRuntime::call_entry(Addr fn, uint32_t reason) {
    // An address of 0 stands for the image's own entry point. An image without one is not an
    // error: nothing runs and the result is 0.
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
    // This null test is done before the check for a running call and before in_call_ is set, so it
    // leaves the state of a running call's flag alone.
    if (fn == 0) throw HostError(describe() + ": " + what + " is a null pointer");
    if (in_call_) throw HostError(label() + ": called while another call into the module is running");
    in_call_ = true;
    // Clears the flag on each way out, including the exceptions below; otherwise one failed call
    // would block all later ones. It is created only after the nesting test, so a refused nested
    // call does not clear the flag of the outer one.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{in_call_};

    // Arguments and return address, straight into the stack's host memory.
    uint32_t frame[8];
    // One of the eight words is the return address, which leaves room for seven arguments.
    if (args.size() >= std::size(frame)) throw HostError(label() + ": too many arguments");
    std::size_t words = 0;
    // The return address is what selects the trampoline, and it must agree with call_real_, which
    // on_interrupt compares against.
    frame[words++] = real_result ? kRealReturn : kReturnStop;
    for (uint32_t a : args) frame[words++] = a;
    uint32_t esp = kStackStart - static_cast<uint32_t>(4 * words);
    write(Addr{esp}, frame, 4 * words);

    // ESP, the callee-saved sentinels, zeroed scratch registers, flags, and an empty x87
    // stack with no sticky exceptions left from a failed call.
    int ids[] = {UC_X86_REG_ESP,    kCalleeSaved[0].reg, kCalleeSaved[1].reg, kCalleeSaved[2].reg,
                 kCalleeSaved[3].reg, UC_X86_REG_EAX,    UC_X86_REG_ECX,      UC_X86_REG_EDX,
                 UC_X86_REG_EFLAGS, UC_X86_REG_FPSW,     UC_X86_REG_FPTAG};
    uint32_t values[] = {esp, kCalleeSaved[0].sentinel, kCalleeSaved[1].sentinel, kCalleeSaved[2].sentinel,
                         kCalleeSaved[3].sentinel, 0, 0, 0, kFlags, 0, 0xFFFF};
    void* pointers[std::size(values)];
    for (std::size_t i = 0; i < std::size(values); ++i) pointers[i] = &values[i];
    // One batch instead of eleven single writes, because this runs on every call. The three arrays
    // are matched by position.
    check(uc_reg_write_batch(uc_, ids, pointers, static_cast<int>(std::size(ids))), "write the registers");

    // All of this must be reset before the start: a fault left from a failed call would be
    // reported again, and an old call_done_ would hide a run that stopped early.
    call_real_ = real_result;
    call_args_ = args.size();
    call_done_ = false;
    call_instructions_ = 0;
    fault_.clear();
    pending_ = nullptr;

    // End address, time limit and instruction limit are all unused (0). The run ends through
    // on_interrupt or a fault, and count enforces the instruction limit.
    uc_err err = uc_emu_start(uc_, fn, 0, 0, 0);
    // The order goes from the most to the least specific cause. Stopping from a hook is no error
    // to Unicorn, so err alone proves nothing; call_done_ confirms at the end that the module
    // really returned to the host.
    if (pending_) {
        std::exception_ptr e = std::exchange(pending_, nullptr);
        std::rethrow_exception(e);
    }
    if (!fault_.empty()) throw HostError(label() + ": " + fault_);
    if (err != UC_ERR_OK) throw HostError(label() + ": " + uc_strerror(err) + " at eip " + hex(reg(UC_X86_REG_EIP)));
    if (!call_done_) throw HostError(label() + ": emulation stopped at unexpected eip " + hex(reg(UC_X86_REG_EIP)));
    return check_return();
}

uint32_t EmulatedRuntime::check_return() {
    auto label = [this] { return call_label(); };
    int ids[] = {UC_X86_REG_ESP, kCalleeSaved[0].reg, kCalleeSaved[1].reg, kCalleeSaved[2].reg,
                 kCalleeSaved[3].reg, UC_X86_REG_FPSW, UC_X86_REG_EAX};
    uint32_t values[std::size(ids)] = {};  // 16-bit registers fill the low half
    void* pointers[std::size(ids)];
    for (std::size_t i = 0; i < std::size(ids); ++i) pointers[i] = &values[i];
    check(uc_reg_read_batch(uc_, ids, pointers, static_cast<int>(std::size(ids))), "read the registers");

    uint32_t after = values[0];
    // A function with two arguments that returns with a plain ret leaves ESP at 0x1FFFB8. That is
    // 8 below the start, so the message says that it must pop 8 bytes and popped 0.
    if (after != kStackStart) {
        int64_t expected = 4 * static_cast<int64_t>(call_args_);
        int64_t popped = int64_t{after} - kStackStart + expected;
        throw HostError(label() + " broke the stdcall convention: it must pop " + std::to_string(expected) +
                        " argument bytes, it popped " + std::to_string(popped));
    }
    for (std::size_t i = 0; i < std::size(kCalleeSaved); ++i)
        if (uint32_t value = values[1 + i]; value != kCalleeSaved[i].sentinel)
            throw HostError(label() + " did not preserve " + kCalleeSaved[i].name + " (" +
                            hex(kCalleeSaved[i].sentinel) + " became " + hex(value) + ")");
    // The x87 stack was empty at the call: a float result leaves exactly one value. The
    // host's fstp of that result has popped once, whatever the stack held (the emulated
    // x87 pops even an empty one), so the callee's top of stack is one below.
    uint32_t top = (values[5] >> 11) & 7;
    if (call_real_) top = (top + 7) & 7;
    if (call_real_ && top == 0) throw HostError(label() + " returned no value in ST(0)");
    uint32_t expected_top = call_real_ ? 7 : 0;
    if (top != expected_top)
        throw HostError(label() + " left the x87 stack unbalanced (top of stack " + std::to_string(top) +
                        ", expected " + std::to_string(expected_top) + ")");
    return values[6];
}

const EmulatedRuntime::StubSlot* EmulatedRuntime::stub_at(uint32_t address) const {
    // Only the exact start of a stub counts: 0x20010 gives slot 1, while 0x20012 and places beyond
    // the last slot give null.
    if (address < kStubs || (address - kStubs) % kStubStride != 0) return nullptr;
    std::size_t index = (address - kStubs) / kStubStride;
    return index < stubs_.size() ? &stubs_[index] : nullptr;
}

void EmulatedRuntime::serve_stub(const StubSlot& slot) {
    // The stub's int runs before anything else is pushed, so ESP still points at the return
    // address that the module's call left, with argument word 0 right above it.
    uint32_t esp = reg(UC_X86_REG_ESP);
    uint32_t return_to = read32(esp);
    current_stub_ = &slot.name;
    stub_args_ = esp + 4;
    // Resets the name also when the stub throws, so that later messages do not blame a stub that
    // has ended.
    struct Clear {
        const std::string*& stub;
        const std::string& none;
        ~Clear() { stub = &none; }
    } clear{current_stub_, no_stub_};

    stubs::StubResult result;
    if (slot.kind == StubSlot::Kind::import) {
        if (slot.spec == nullptr)
            throw HostError(describe() + ": call to unimplemented import " + slot.name + " (returning to " +
                            hex(return_to) + ")");
        result = slot.spec->fn(*this);
    } else {
        if (slot.panel == nullptr)
            throw HostError(describe() + ": call to " + slot.name + ", which this host does not provide (returning to " +
                            hex(return_to) + ")");
        result = run_panel_entry(slot);
    }

    // The stub code goes on with jecxz: ECX = 1 loads the float result with the guest's fld.
    uint32_t is_real = result.kind == stubs::StubResult::Kind::real ? 1 : 0;
    if (is_real) write(Addr{kFldSlot}, &result.st0, sizeof result.st0);
    int ids[] = {UC_X86_REG_ECX, UC_X86_REG_EAX};
    void* values[] = {&is_real, &result.eax};
    // ECX comes first in the list so that a count of 1 writes only ECX. EAX is written for integer
    // results alone; after a float or an empty result it keeps the module's value. ECX must be
    // written every time, since the jecxz would otherwise act on whatever the module had in it.
    int count = result.kind == stubs::StubResult::Kind::integer ? 2 : 1;
    check(uc_reg_write_batch(uc_, ids, values, count), "write the registers");
}

stubs::StubResult EmulatedRuntime::run_panel_entry(const StubSlot& slot) {
    PanelServices* services = panel_services_.at(slot.table);
    if (services == nullptr) throw HostError(describe() + ": " + slot.name + " has no services behind it");
    // Runs only for slots whose panel is set, and those come from kPanelEntries with its two
    // offsets, so everything that is not 0x90 is lookup_var. That one gives back no value, and the
    // module's EAX stays as it was.
    if (slot.panel->offset == 0x90) return stubs::StubResult::integer(services->trigger_key_event(arg(0), arg(1)));
    services->lookup_var(arg(0));
    return stubs::StubResult::none();
}

// --- stub context ------------------------------------------------------------------------

uint32_t EmulatedRuntime::arg(unsigned word) {
    uint32_t value;
    // Computed in 64 bits, so a large word index cannot wrap around to a valid address. Arguments
    // have to end at or below the top of the stack.
    uint64_t address = uint64_t{stub_args_} + 4ull * word;
    if (address + 4 > kStackTop || !guest_read(address, &value, 4))
        throw HostError(describe() + ": " + *current_stub_ + ": argument " + std::to_string(word) +
                        " lies outside the stack");
    return value;
}

void EmulatedRuntime::read_memory(uint32_t address, void* out, std::size_t size) {
    // Reads have no policy beyond being mapped: a stub may read any section, the stack or the
    // heap, including the gaps between allocations.
    if (!guest_read(address, out, size))
        throw HostError(describe() + ": " + *current_stub_ + ": read of " + std::to_string(size) + " bytes at " +
                        hex(address) + " outside guest memory");
}

void EmulatedRuntime::write_memory(uint32_t address, const void* in, std::size_t size) {
    if (size == 0) return;
    // The copy into guest memory does not pass through on_write, so the policy has to be applied
    // here. Testing first also means that a refused write changes nothing, not even its permitted
    // part.
    if (!write_allowed(address, size)) {
        uint64_t end = uint64_t{address} + size;
        // Finds the byte to name in the message: 8 bytes at 0x010000A0 in a block that ends at
        // 0x010000A4 are reported as reaching 0x010000A4. The return address is the word just
        // below the arguments.
        uint64_t bad = address;
        while (bad < end && write_allowed(bad, 1)) ++bad;  // the first byte that may not be written
        throw HostError(describe() + ": " + *current_stub_ + ": write of " + std::to_string(size) + " bytes at " +
                        hex(address) + " reaches " + hex(bad) + " " + where(bad) + " (called from " +
                        hex(read32(stub_args_ - 4)) + ")");
    }
    if (!guest_write(address, in, size))
        throw HostError(describe() + ": " + *current_stub_ + ": write of " + std::to_string(size) + " bytes at " +
                        hex(address) + " outside guest memory");
}

std::string EmulatedRuntime::read_string(uint32_t address, std::size_t limit) {
    std::string text;
    uint64_t at = address;
    while (text.size() < limit) {
        // Each step stays within one page, so text that ends shortly before unmapped memory is
        // read without touching it. From 0x10001FF0 the first step takes at most 16 bytes.
        uint64_t chunk = std::min<uint64_t>(kPage - at % kPage, limit - text.size());
        char buffer[kPage];
        const char* bytes = reinterpret_cast<const char*>(direct(at, chunk));
        if (bytes == nullptr) {
            // at is 64-bit and may reach 4 GiB when text without a terminator runs to the end of
            // the guest's space; the sum catches that before the engine is asked.
            if (at + chunk > 0x100000000ull || uc_mem_read(uc_, at, buffer, chunk) != UC_ERR_OK)
                throw HostError(describe() + ": " + *current_stub_ + ": text at " + hex(address) +
                                " runs into unmapped memory at " + hex(at));
            bytes = buffer;
        }
        const void* nul = std::memchr(bytes, 0, chunk);
        if (nul != nullptr) {
            text.append(bytes, static_cast<const char*>(nul) - bytes);
            return text;
        }
        text.append(bytes, chunk);
        at += chunk;
    }
    // The limit was reached without a terminator. This is no error: the caller gets exactly limit
    // bytes, and with a limit of 0 an empty text without any memory being read.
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
