#include "host/emu/user_privilege.h"

#include <unicorn/unicorn.h>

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

void check(uc_err err, const std::string& what) {
    if (err != UC_ERR_OK) throw HostError("cannot switch the CPU to user privilege: " + what + ": " + uc_strerror(err));
}

}  // namespace

void enter_user_privilege(uc_struct* uc, const UserPrivilegePlaces& p) {
    uint8_t table[kEntries][8] = {};
    std::memcpy(table, kFlat, sizeof kFlat);
    put_thread_segment(table[kThreadEntry], p.thread_block);
    check(uc_mem_write(uc, p.gdt, table, sizeof table), "write the descriptor table");
    uc_x86_mmr gdtr{0, p.gdt, sizeof table - 1, 0};
    check(uc_reg_write(uc, UC_X86_REG_GDTR, &gdtr), "load the descriptor table");
    uint32_t kernel_code = kKernelCode, kernel_data = kKernelData, user_data = kUserData;
    uint32_t thread_data = kThreadData;
    check(uc_reg_write(uc, UC_X86_REG_CS, &kernel_code), "load CS");
    check(uc_reg_write(uc, UC_X86_REG_SS, &kernel_data), "load SS");
    for (uc_x86_reg r : {UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_GS})
        check(uc_reg_write(uc, r, &user_data), "load a data segment");
    check(uc_reg_write(uc, UC_X86_REG_FS, &thread_data), "load FS");

    // iret to an outer level pops EIP, CS, EFLAGS, ESP and SS.
    const uint8_t iret = 0xCF;
    check(uc_mem_write(uc, p.iret, &iret, 1), "write the iret");
    uint32_t frame[5] = {p.landing, kUserCode, p.flags, p.stack_top, kUserData};
    uint32_t esp = p.stack_top - sizeof frame;
    check(uc_mem_write(uc, esp, frame, sizeof frame), "write the iret frame");
    check(uc_reg_write(uc, UC_X86_REG_ESP, &esp), "set ESP");
    check(uc_emu_start(uc, p.iret, p.landing, 0, 0), "run the iret");

    uint32_t cs = 0, ss = 0, fs = 0, eip = 0;
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    uc_reg_read(uc, UC_X86_REG_SS, &ss);
    uc_reg_read(uc, UC_X86_REG_FS, &fs);
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    // An iret to user privilege clears a data segment whose descriptor it finds too privileged.
    if ((cs & 0xFFFF) != kUserCode || (ss & 0xFFFF) != kUserData || (fs & 0xFFFF) != kThreadData ||
        eip != p.landing)
        throw HostError("cannot switch the CPU to user privilege: CS " + hex(cs & 0xFFFF) + ", SS " +
                        hex(ss & 0xFFFF) + ", FS " + hex(fs & 0xFFFF) + ", EIP " + hex(eip));
}

}  // namespace host::emu
