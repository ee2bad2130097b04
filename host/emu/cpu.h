// The i386 CPU and the guest memory an emulated module runs on, as the host uses them. One
// backend implements both (unicorn_cpu.cpp); a test may put a scripted one in its place.
// A hook is a plain function with a user pointer: the backend calls it straight from its
// own callback, so a block or a store costs no virtual call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace host::emu {

enum class Reg : uint8_t {
    eax, ecx, edx, ebx, esp, ebp, esi, edi, eip, eflags,
    cs, ss, ds, es, fs, gs,
    fpcw, fpsw, fptag, mxcsr,  // 16-bit registers fill the low half
};

// Page protection of a mapping.
enum : uint32_t { kProtRead = 1, kProtWrite = 2, kProtExec = 4 };

// The guest's physical side: what is mapped, and the host's own reads and writes.
class GuestBus {
public:
    virtual ~GuestBus() = default;

    // Memory only the CPU reaches. `what` completes "cannot ..." in the error.
    virtual void map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) = 0;
    // Guest memory that is `host` (zeroed host memory, see host_memory).
    virtual void map_host(uint32_t address, uint32_t size, uint32_t prot, uint8_t* host, const std::string& what) = 0;
    // Read+write data behind `host` that module code stores into often and never runs; a
    // store the filter refuses is dropped. No filter: every store lands.
    using StoreFilter = bool (*)(void* user, uint64_t offset, unsigned size);
    virtual void map_data(uint32_t address, uint32_t size, uint8_t* host, StoreFilter filter, void* user,
                          const std::string& what) = 0;
    // Zeroed host memory of `size` bytes, kept until after the CPU is gone.
    virtual uint8_t* host_memory(std::size_t size) = 0;

    // False when [address, address + size) is not all mapped.
    virtual bool read(uint64_t address, void* out, std::size_t size) = 0;
    virtual bool write(uint64_t address, const void* in, std::size_t size) = 0;
    // Code the host writes: throws HostError, and no translation of the old bytes runs again.
    virtual void write_code(uint32_t address, const void* in, std::size_t size, const std::string& what) = 0;
    // Forgets what the CPU translated of [begin, end), after the host replaced those bytes.
    virtual void drop_code(uint64_t begin, uint64_t end) = 0;
};

enum class BadAccess { read_unmapped, write_unmapped, fetch_unmapped, write_protected, read_protected,
                       fetch_protected, other };

class Cpu {
public:
    virtual ~Cpu() = default;

    virtual const std::string& label() const = 0;  // "emulated i386 Brevanolis.gau"
    virtual GuestBus& bus() = 0;

    // Registers as 32-bit words; HostError when the backend refuses.
    virtual uint32_t reg(Reg r) const = 0;
    virtual void set_reg(Reg r, uint32_t value) = 0;
    virtual void read_regs(std::span<const Reg> regs, uint32_t* values) const = 0;
    virtual void write_regs(std::span<const Reg> regs, const uint32_t* values) = 0;
    virtual uint32_t eip() const noexcept = 0;  // for hooks, which must not throw
    virtual void set_descriptor_table(uint32_t base, uint16_t limit) = 0;  // GDTR

    // Runs from `begin` until EIP reaches `until` (0: until stopped). Returns "" or why the
    // CPU gave up.
    virtual std::string run(uint32_t begin, uint32_t until) = 0;
    virtual void stop() noexcept = 0;  // from a hook: the run ends after it
    // Instructions of the translated block at `address` of `size` bytes, the one running
    // now, or 0 when the CPU has none of that size there.
    virtual uint32_t block_instructions(uint64_t address, uint32_t size) = 0;

    // Hooks; `begin`..`end` (inclusive) bounds where they fire.
    using CodeHook = void (*)(void* user, uint64_t address, uint32_t size);
    using AccessHook = void (*)(void* user, uint64_t address, int size);
    using InterruptHook = void (*)(void* user, uint32_t number);
    using BadAccessHook = void (*)(void* user, BadAccess kind, uint64_t address, int size);  // the access fails
    using InvalidInstructionHook = void (*)(void* user);
    virtual void on_block(CodeHook hook, void* user, uint32_t begin, uint32_t end) = 0;
    virtual void on_instruction(CodeHook hook, void* user, uint32_t begin, uint32_t end) = 0;
    virtual void on_write(AccessHook hook, void* user) = 0;  // before every store guest code makes
    virtual void on_read(AccessHook hook, void* user, uint32_t begin, uint32_t end) = 0;
    virtual void on_interrupt(InterruptHook hook, void* user) = 0;
    virtual void on_bad_access(BadAccessHook hook, void* user) = 0;
    virtual void on_invalid_instruction(InvalidInstructionHook hook, void* user) = 0;
};

}  // namespace host::emu
