/*
 * Turns invalid memory accesses and invalid instructions of module code into one-line fault
 * messages that name the instruction pointer. watch() registers two static hooks with this object
 * as their user pointer, and each hook casts it back and records its text in the CallFault it
 * shares with the rest of the call. CallFault keeps the first message only, so a store that
 * another hook has already refused is not renamed here. The hooks do not stop the CPU themselves.
 */
#include "host/emu/cpu_faults.h"

#include <string>

#include "host/emu/address_hex.h"

namespace host::emu {

// Vectors without a case, such as 2 or 8, share the default text, and so does the host's own 0x81.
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

// The backend keeps `this` from here on, so the object must stay at its address while hooks can
// still fire.
void CpuFaults::watch() {
    cpu_.on_bad_access(&on_bad_access, this);
    cpu_.on_invalid_instruction(&on_invalid_instruction, this);
}

void CpuFaults::on_bad_access(void* self, BadAccess kind, uint64_t address, int size) {
    auto* faults = static_cast<CpuFaults*>(self);
    std::string what;
    switch (kind) {
    case BadAccess::read_unmapped: what = "read of " + std::to_string(size) + " bytes at unmapped address "; break;
    case BadAccess::write_unmapped: what = "write of " + std::to_string(size) + " bytes at unmapped address "; break;
    case BadAccess::fetch_unmapped: what = "jump to unmapped address "; break;
    case BadAccess::write_protected: what = "write of " + std::to_string(size) + " bytes to read-only memory at "; break;
    case BadAccess::read_protected: what = "read of " + std::to_string(size) + " bytes from unreadable memory at "; break;
    case BadAccess::fetch_protected: what = "execution of non-executable memory at "; break;
    default: what = "invalid memory access at "; break;
    }
    faults->fault_.fault(what + hex(address) + " (eip " + hex(faults->cpu_.eip()) + ")");
}

void CpuFaults::on_invalid_instruction(void* self) {
    auto* faults = static_cast<CpuFaults*>(self);
    faults->fault_.fault("invalid instruction at eip " + hex(faults->cpu_.eip()));
}

}  // namespace host::emu
