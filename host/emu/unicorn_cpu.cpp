// Unicorn behind emu::Cpu and emu::GuestBus: the only file that speaks Unicorn's API. Each
// hook is one of this file's callbacks, which calls the host's function directly.
#include "host/emu/unicorn_cpu.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <vector>

#include "host/base/host_error.h"

namespace host::emu {
namespace {

// Protection bits are handed to Unicorn unchanged, so the host's values must equal its own.
static_assert(kProtRead == uint32_t{UC_PROT_READ} && kProtWrite == uint32_t{UC_PROT_WRITE} &&
              kProtExec == uint32_t{UC_PROT_EXEC});
static_assert(std::endian::native == std::endian::little, "guest values are copied as host integers");

// Indexed by Reg, so the order must follow that enum. The assertion below notices a missing or
// extra entry, but not two that have changed places.
constexpr uc_x86_reg kRegs[] = {
    UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX,  UC_X86_REG_EBX,   UC_X86_REG_ESP,  UC_X86_REG_EBP,
    UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EIP,  UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_SS,
    UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_FS,   UC_X86_REG_GS,    UC_X86_REG_FPCW, UC_X86_REG_FPSW,
    UC_X86_REG_FPTAG, UC_X86_REG_MXCSR,
};
static_assert(std::size(kRegs) == static_cast<std::size_t>(Reg::mxcsr) + 1);
constexpr int uc_id(Reg r) { return kRegs[static_cast<std::size_t>(r)]; }

// Reads a guest value and widens it with zeros. memcpy is used because guest addresses may be
// misaligned for the host type. A size outside the listed cases takes at most 8 bytes, the width
// of the result.
uint64_t load(const uint8_t* at, unsigned bytes) {
    switch (bytes) {
    case 1: return *at;
    case 2: { uint16_t v; std::memcpy(&v, at, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, at, 4); return v; }
    default: { uint64_t v = 0; std::memcpy(&v, at, std::min<unsigned>(bytes, 8)); return v; }
    }
}

// The counterpart of load(): writes the low bytes of `value` and leaves the neighbouring bytes
// alone. Storing 0x11223344 with a size of 2 writes 0x44, then 0x33.
void store(uint8_t* at, unsigned bytes, uint64_t value) {
    switch (bytes) {
    case 1: *at = static_cast<uint8_t>(value); break;
    case 2: { uint16_t v = static_cast<uint16_t>(value); std::memcpy(at, &v, 2); break; }
    case 4: { uint32_t v = static_cast<uint32_t>(value); std::memcpy(at, &v, 4); break; }
    default: std::memcpy(at, &value, std::min<unsigned>(bytes, 8)); break;
    }
}

// Anonymous pages, zeroed by the kernel and large enough to back a whole guest region.
class HostBlock {
public:
    explicit HostBlock(std::size_t size) : size_(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Throwing from the constructor means the destructor does not run, so munmap is not given
        // a failed mapping.
        if (p == MAP_FAILED) throw HostError("cannot reserve " + std::to_string(size) + " bytes of guest memory");
        data_ = static_cast<uint8_t*>(p);
    }
    ~HostBlock() { munmap(data_, size_); }
    // A copy would unmap the same pages a second time.
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Translates Unicorn's fault kinds, so that hooks need not know its types. A kind not listed
// becomes `other`.
BadAccess bad_access(uc_mem_type type) {
    switch (type) {
    case UC_MEM_READ_UNMAPPED: return BadAccess::read_unmapped;
    case UC_MEM_WRITE_UNMAPPED: return BadAccess::write_unmapped;
    case UC_MEM_FETCH_UNMAPPED: return BadAccess::fetch_unmapped;
    case UC_MEM_WRITE_PROT: return BadAccess::write_protected;
    case UC_MEM_READ_PROT: return BadAccess::read_protected;
    case UC_MEM_FETCH_PROT: return BadAccess::fetch_protected;
    default: return BadAccess::other;
    }
}

// One object is both the CPU and its memory bus, since both work on the same engine handle. It
// cannot be copied: the engine has one owner, and it holds pointers to the hook and filter records
// kept here.
class UnicornCpu final : public Cpu, public GuestBus {
public:
    explicit UnicornCpu(std::string label) : label_(std::move(label)) {
        check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "start the emulator");
    }
    ~UnicornCpu() override {
        // The body of the destructor runs before the members are destroyed, so the engine is
        // closed while the host memory and records it points to still exist.
        if (uc_ != nullptr) uc_close(uc_);
    }
    UnicornCpu(const UnicornCpu&) = delete;
    UnicornCpu& operator=(const UnicornCpu&) = delete;

    const std::string& label() const override { return label_; }
    GuestBus& bus() override { return *this; }

    // --- GuestBus ---
    void map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) override {
        check(uc_mem_map(uc_, address, size, prot), what);
    }
    void map_host(uint32_t address, uint32_t size, uint32_t prot, uint8_t* host, const std::string& what) override {
        // Unicorn uses `host` itself as the guest's RAM, without a copy, so that memory must stay
        // valid until the engine is closed.
        check(uc_mem_map_ptr(uc_, address, size, prot, host), what);
    }
    // Unicorn 2.0.1 sends every guest store into writable RAM through its code-invalidation
    // path (a tree allocated and freed per store, and a misaligned store byte by byte).
    // Behind MMIO callbacks a store is a plain copy.
    void map_data(uint32_t address, uint32_t size, uint8_t* host, StoreFilter filter, void* user,
                  const std::string& what) override {
        // With no filter the host pointer itself is the callbacks' data, which spares a step
        // through a Filtered record. Offsets count from the start of the mapping: for one at
        // 0x10000, a load from 0x10010 reads host + 0x10.
        if (filter == nullptr) {
            auto load_cb = [](uc_engine*, uint64_t offset, unsigned bytes, void* memory) -> uint64_t {
                return load(static_cast<const uint8_t*>(memory) + offset, bytes);
            };
            auto store_cb = [](uc_engine*, uint64_t offset, unsigned bytes, uint64_t value, void* memory) {
                store(static_cast<uint8_t*>(memory) + offset, bytes, value);
            };
            check(uc_mmio_map(uc_, address, size, load_cb, host, store_cb, host), what);
            return;
        }
        // Unicorn keeps the address of this record. A deque does not move its elements when more
        // are appended, as a vector could.
        Filtered& f = filtered_.emplace_back(Filtered{host, filter, user});
        auto load_cb = [](uc_engine*, uint64_t offset, unsigned bytes, void* data) -> uint64_t {
            return load(static_cast<Filtered*>(data)->host + offset, bytes);
        };
        auto store_cb = [](uc_engine*, uint64_t offset, unsigned bytes, uint64_t value, void* data) {
            auto* d = static_cast<Filtered*>(data);
            // The filter is asked before the copy. If it says no, the old bytes stay and the guest
            // is not told from here, so any report is up to the filter.
            if (d->filter(d->user, offset, bytes)) store(d->host + offset, bytes, value);
        };
        check(uc_mmio_map(uc_, address, size, load_cb, &f, store_cb, &f), what);
    }
    uint8_t* host_memory(std::size_t size) override {
        // The block is owned here, and the returned pointer is good for as long as this object
        // lives. Growing the vector moves the owners, not the pages.
        blocks_.push_back(std::make_unique<HostBlock>(size));
        return blocks_.back()->data();
    }
    bool read(uint64_t address, void* out, std::size_t size) override {
        // Failure is a plain false, so that the caller can word its own message, as RunningStub
        // does.
        return uc_mem_read(uc_, address, out, size) == UC_ERR_OK;
    }
    bool write(uint64_t address, const void* in, std::size_t size) override {
        return uc_mem_write(uc_, address, in, size) == UC_ERR_OK;
    }
    void write_code(uint32_t address, const void* in, std::size_t size, const std::string& what) override {
        // The bytes go in first and the old translations are dropped after, so the next run
        // translates the new code. The end is worked out in 64 bits: 0xfffff000 plus 0x1000 gives
        // 0x100000000 and does not wrap to 0.
        check(uc_mem_write(uc_, address, in, size), what);
        check(uc_ctl_remove_cache(uc_, address, uint64_t{address} + size), what);
    }
    // Unicorn keeps running translated code that a host write replaced (uc_mem_write too).
    void drop_code(uint64_t begin, uint64_t end) override { uc_ctl_remove_cache(uc_, begin, end); }

    // --- Cpu ---
    uint32_t reg(Reg r) const override {
        // Zeroed first because for a 16-bit register, such as a segment selector, Unicorn fills in
        // just the low two bytes.
        uint32_t value = 0;
        check(uc_reg_read(uc_, uc_id(r), &value), "read a register");
        return value;
    }
    void set_reg(Reg r, uint32_t value) override { check(uc_reg_write(uc_, uc_id(r), &value), "write a register"); }
    void read_regs(std::span<const Reg> regs, uint32_t* values) const override {
        int ids[kMaxBatch];
        void* pointers[kMaxBatch];
        // Results come back in the order of `regs`, and `values` must have room for as many.
        // batch() refuses a list that would overrun the two local arrays.
        std::size_t n = batch(regs, ids);
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = 0;
            pointers[i] = &values[i];
        }
        check(uc_reg_read_batch(uc_, ids, pointers, static_cast<int>(n)), "read the registers");
    }
    void write_regs(std::span<const Reg> regs, const uint32_t* values) override {
        int ids[kMaxBatch];
        void* pointers[kMaxBatch];
        std::size_t n = batch(regs, ids);
        // Unicorn takes pointers to non-const values here but does not write through them.
        for (std::size_t i = 0; i < n; ++i) pointers[i] = const_cast<uint32_t*>(&values[i]);
        check(uc_reg_write_batch(uc_, ids, pointers, static_cast<int>(n)), "write the registers");
    }
    // Cannot throw, so it goes around check(); a failed read gives 0.
    uint32_t eip() const noexcept override {
        uint32_t value = 0;
        uc_reg_read(uc_, UC_X86_REG_EIP, &value);
        return value;
    }
    void set_descriptor_table(uint32_t base, uint16_t limit) override {
        // The selector and flags are zero because this register has just a base and a limit. The
        // limit is the offset of the table's last byte, as on x86: three descriptors of 8 bytes
        // give 23.
        uc_x86_mmr gdtr{0, base, limit, 0};
        check(uc_reg_write(uc_, UC_X86_REG_GDTR, &gdtr), "load the descriptor table");
    }

    std::string run(uint32_t begin, uint32_t until) override {
        // The two zeros mean no time limit and no instruction limit, so the run ends at `until`,
        // on stop() or on an error. A run ended by stop() also returns an empty string, so whoever
        // stops it must record the reason elsewhere, as InstructionCounter does through its
        // CallFault.
        uc_err err = uc_emu_start(uc_, begin, until, 0, 0);
        return err == UC_ERR_OK ? std::string() : uc_strerror(err);
    }
    // May be called from inside a hook; run() returns after that hook has come back.
    void stop() noexcept override { uc_emu_stop(uc_); }
    uint32_t block_instructions(uint64_t address, uint32_t size) override {
        // The block is being executed, so this finds its translation rather than making one.
        uc_tb tb{};
        // A different size means the translation found is not the block the caller was told about.
        // The 0 returned then is what InstructionCounter::on_block() takes as a failure to count.
        if (uc_ctl_request_cache(uc_, address, &tb) != UC_ERR_OK || tb.size != size) return 0;
        return tb.icount;
    }

    void on_block(CodeHook hook, void* user, uint32_t begin, uint32_t end) override {
        // Unicorn calls block and instruction hooks with the same parameters, so code_cb serves
        // both. The end of the range is inclusive.
        add(UC_HOOK_BLOCK, reinterpret_cast<void*>(&code_cb), reinterpret_cast<void*>(hook), user, begin, end,
            "add the block hook");
    }
    void on_instruction(CodeHook hook, void* user, uint32_t begin, uint32_t end) override {
        add(UC_HOOK_CODE, reinterpret_cast<void*>(&code_cb), reinterpret_cast<void*>(hook), user, begin, end,
            "add the instruction hook");
    }
    void on_write(AccessHook hook, void* user) override {
        // A begin above the end, here 1 and 0, is Unicorn's way of asking for a hook on the whole
        // address space.
        add(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&access_cb), reinterpret_cast<void*>(hook), user, 1, 0,
            "add the write hook");
    }
    void on_read(AccessHook hook, void* user, uint32_t begin, uint32_t end) override {
        add(UC_HOOK_MEM_READ, reinterpret_cast<void*>(&access_cb), reinterpret_cast<void*>(hook), user, begin, end,
            "add the read hook");
    }
    void on_interrupt(InterruptHook hook, void* user) override {
        add(UC_HOOK_INTR, reinterpret_cast<void*>(&interrupt_cb), reinterpret_cast<void*>(hook), user, 1, 0,
            "add the interrupt hook");
    }
    void on_bad_access(BadAccessHook hook, void* user) override {
        // This hook type takes in unmapped and protected accesses alike, for reads, writes and
        // fetches; bad_access() tells them apart.
        add(UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&bad_access_cb), reinterpret_cast<void*>(hook), user, 1, 0,
            "add the memory fault hook");
    }
    void on_invalid_instruction(InvalidInstructionHook hook, void* user) override {
        add(UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&invalid_instruction_cb), reinterpret_cast<void*>(hook),
            user, 1, 0, "add the invalid instruction hook");
    }

private:
    static constexpr std::size_t kMaxBatch = 16;
    // Holds a host function with its type erased, so that one container serves hooks of different
    // types. A callback must cast fn back to exactly the type its on_ method was given, since
    // calling through another type is undefined.
    struct Hook {
        void* fn;  // the host's function, of the hook's own type
        void* user;
    };
    // What the callbacks of a filtered data mapping need: the backing memory, and the filter with
    // its own argument.
    struct Filtered {
        uint8_t* host;
        StoreFilter filter;
        void* user;
    };

    // Throws "<label>: cannot <what>: <unicorn's reason>" unless `err` is UC_ERR_OK.
    void check(uc_err err, const std::string& what) const {
        if (err != UC_ERR_OK) throw HostError(label_ + ": cannot " + what + ": " + uc_strerror(err));
    }
    // The same for the calls of every host call (registers): no string unless it failed.
    void check(uc_err err, const char* what) const {
        if (err != UC_ERR_OK) check(err, std::string(what));
    }
    std::size_t batch(std::span<const Reg> regs, int* ids) const {
        // Checked before anything is written, as the callers' arrays hold kMaxBatch entries: 16
        // registers pass, 17 throw.
        if (regs.size() > kMaxBatch) throw HostError(label_ + ": too many registers in one batch");
        for (std::size_t i = 0; i < regs.size(); ++i) ids[i] = uc_id(regs[i]);
        return regs.size();
    }
    void add(int type, void* callback, void* fn, void* user, uint64_t begin, uint64_t end, const char* what) {
        // The record needs its final address before Unicorn is given it. The handle is not kept,
        // so a hook stays in place until the engine is closed.
        Hook& h = hooks_.emplace_back(Hook{fn, user});
        uc_hook handle;
        check(uc_hook_add(uc_, &handle, type, callback, &h, begin, end), what);
    }

    static void code_cb(uc_engine*, uint64_t address, uint32_t size, void* data) {
        auto* h = static_cast<const Hook*>(data);
        reinterpret_cast<CodeHook>(h->fn)(h->user, address, size);
    }
    // Drops the access type and the value being stored: a host hook learns where and how large an
    // access is, not what it writes.
    static void access_cb(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* data) {
        auto* h = static_cast<const Hook*>(data);
        reinterpret_cast<AccessHook>(h->fn)(h->user, address, size);
    }
    static void interrupt_cb(uc_engine*, uint32_t number, void* data) {
        auto* h = static_cast<const Hook*>(data);
        reinterpret_cast<InterruptHook>(h->fn)(h->user, number);
    }
    static bool bad_access_cb(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data) {
        auto* h = static_cast<const Hook*>(data);
        reinterpret_cast<BadAccessHook>(h->fn)(h->user, bad_access(type), address, size);
        // False tells Unicorn that the access was not put right, so emulation ends and run()
        // returns the error text.
        return false;
    }
    static bool invalid_instruction_cb(uc_engine*, void* data) {
        auto* h = static_cast<const Hook*>(data);
        reinterpret_cast<InvalidInstructionHook>(h->fn)(h->user);
        // As for a bad access, false leaves the instruction unhandled and ends the run.
        return false;
    }

    std::string label_;
    std::vector<std::unique_ptr<HostBlock>> blocks_;  // destroyed after uc_close
    std::deque<Hook> hooks_;                          // fixed addresses, Unicorn holds them
    std::deque<Filtered> filtered_;
    // Null until uc_open() has filled it in, which the destructor tests for.
    uc_engine* uc_ = nullptr;
};

}  // namespace

// Callers see just the Cpu interface and reach the memory side of the same object through bus().
std::unique_ptr<Cpu> make_unicorn_cpu(std::string label) { return std::make_unique<UnicornCpu>(std::move(label)); }

}  // namespace host::emu
