#include "host/emu/user_privilege.h"

#include <cstring>
#include <iterator>
#include <string>

#include "host/base/hex.h"
#include "host/base/host_error.h"

namespace host::emu {
namespace {

// Flat 4 GiB segments, 32-bit, 4 KiB granularity, accessed bit already set (so the CPU
// never writes the table): null, kernel code and data for the switch, user code and data.
// Entry 7 is the thread's block at FS; the selectors of the user segments are Windows' own.
constexpr std::size_t kEntries = 8;
constexpr uint8_t kFlat[5][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFF, 0xFF, 0, 0, 0, 0x9B, 0xCF, 0},  // 0x08 code, DPL 0
    {0xFF, 0xFF, 0, 0, 0, 0x93, 0xCF, 0},  // 0x10 data, DPL 0
    {0xFF, 0xFF, 0, 0, 0, 0xFB, 0xCF, 0},  // 0x18 code, DPL 3
    {0xFF, 0xFF, 0, 0, 0, 0xF3, 0xCF, 0},  // 0x20 data, DPL 3
};
constexpr uint32_t kKernelCode = 0x08, kKernelData = 0x10, kUserCode = 0x18 | 3, kUserData = 0x20 | 3;
constexpr uint32_t kThreadEntry = 7, kThreadData = kThreadEntry << 3 | 3;  // FS of a Windows thread
static_assert(kThreadEntry >= std::size(kFlat) && kThreadEntry < kEntries);

// Data, DPL 3, byte granularity, limit 0xFFF: one page at `base`, as Windows' FS segment.
void put_thread_segment(uint8_t (&d)[8], uint32_t base) {
    auto byte = [base](int n) { return static_cast<uint8_t>(base >> (8 * n)); };
    const uint8_t bytes[8] = {0xFF, 0x0F, byte(0), byte(1), byte(2), 0xF3, 0x40, byte(3)};
    std::memcpy(d, bytes, sizeof d);
}

[[noreturn]] void fail(const std::string& what) { throw HostError("cannot switch the CPU to user privilege: " + what); }

void write(Cpu& cpu, uint32_t address, const void* in, std::size_t size, const char* what) {
    if (!cpu.bus().write(address, in, size)) fail(what);
}

}  // namespace

void enter_user_privilege(Cpu& cpu, const UserPrivilegePlaces& p) {
    uint8_t table[kEntries][8] = {};
    std::memcpy(table, kFlat, sizeof kFlat);
    put_thread_segment(table[kThreadEntry], p.thread_block);
    write(cpu, p.gdt, table, sizeof table, "write the descriptor table");
    cpu.set_descriptor_table(p.gdt, sizeof table - 1);
    cpu.set_reg(Reg::cs, kKernelCode);
    cpu.set_reg(Reg::ss, kKernelData);
    for (Reg r : {Reg::ds, Reg::es, Reg::gs}) cpu.set_reg(r, kUserData);
    cpu.set_reg(Reg::fs, kThreadData);

    // iret to an outer level pops EIP, CS, EFLAGS, ESP and SS.
    const uint8_t iret = 0xCF;
    write(cpu, p.iret, &iret, 1, "write the iret");
    uint32_t frame[5] = {p.landing, kUserCode, p.flags, p.stack_top, kUserData};
    uint32_t esp = p.stack_top - sizeof frame;
    write(cpu, esp, frame, sizeof frame, "write the iret frame");
    cpu.set_reg(Reg::esp, esp);
    if (std::string error = cpu.run(p.iret, p.landing); !error.empty()) fail("run the iret: " + error);

    uint32_t cs = cpu.reg(Reg::cs), ss = cpu.reg(Reg::ss), fs = cpu.reg(Reg::fs), eip = cpu.reg(Reg::eip);
    // An iret to user privilege clears a data segment whose descriptor it finds too privileged.
    if ((cs & 0xFFFF) != kUserCode || (ss & 0xFFFF) != kUserData || (fs & 0xFFFF) != kThreadData ||
        eip != p.landing)
        throw HostError("cannot switch the CPU to user privilege: CS " + hex(cs & 0xFFFF) + ", SS " +
                        hex(ss & 0xFFFF) + ", FS " + hex(fs & 0xFFFF) + ", EIP " + hex(eip));
}

}  // namespace host::emu
