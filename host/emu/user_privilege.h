// The module's code runs at user privilege (CPL 3), as it does on Windows: privileged
// instructions (clts, mov to or from control and debug registers, rdmsr, hlt, cli, in/out)
// then raise a general protection fault instead of acting on the emulated machine.
#pragma once

#include <cstdint>

#include "host/emu/cpu.h"

namespace host::emu {

struct UserPrivilegePlaces {
    uint32_t gdt;          // 64 bytes of guest memory the CPU may read: the descriptor table
    uint32_t iret;         // one byte of executable guest memory for the switch (an iret)
    uint32_t landing;      // executable address where the switch ends, used for nothing else
    uint32_t stack_top;    // top of a mapped, writable stack for the switch's frame
    uint32_t flags;        // EFLAGS at user privilege
    uint32_t thread_block; // base of the FS segment: the thread's information block
};

// Writes the descriptor table and the iret, and switches the CPU to user privilege with
// flat 4 GiB code and data segments and FS on the thread block. Throws HostError when the
// CPU does not end up there.
void enter_user_privilege(Cpu& cpu, const UserPrivilegePlaces& places);

}  // namespace host::emu
