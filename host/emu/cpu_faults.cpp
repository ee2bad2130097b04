#include "host/emu/cpu_faults.h"

#include <string>

#include "host/emu/address_hex.h"

namespace host::emu {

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

void CpuFaults::watch() {
    uc_hook hook;
    engine_.check(uc_hook_add(engine_.uc(), &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&on_invalid_memory),
                              this, 1, 0), "add the memory fault hook");
    engine_.check(uc_hook_add(engine_.uc(), &hook, UC_HOOK_INSN_INVALID,
                              reinterpret_cast<void*>(&on_invalid_instruction), this, 1, 0),
                  "add the invalid instruction hook");
}

bool CpuFaults::on_invalid_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    auto* faults = static_cast<CpuFaults*>(self);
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
    faults->fault_.fault(what + hex(address) + " (eip " + hex(faults->engine_.eip()) + ")");
    return false;
}

bool CpuFaults::on_invalid_instruction(uc_engine*, void* self) {
    auto* faults = static_cast<CpuFaults*>(self);
    faults->fault_.fault("invalid instruction at eip " + hex(faults->engine_.eip()));
    return false;
}

}  // namespace host::emu
