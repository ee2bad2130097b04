// CPU exceptions and invalid memory accesses of module code, as one-line fault messages.
#pragma once

#include <cstdint>

#include "host/emu/call_fault.h"
#include "host/emu/cpu.h"

namespace host::emu {

const char* exception_name(uint32_t number);  // "page fault"

class CpuFaults {
public:
    CpuFaults(Cpu& cpu, CallFault& fault) : cpu_(cpu), fault_(fault) {}
    // Faults the call at an invalid memory access or an invalid instruction.
    void watch();

private:
    static void on_bad_access(void* self, BadAccess kind, uint64_t address, int size);
    static void on_invalid_instruction(void* self);

    Cpu& cpu_;
    CallFault& fault_;
};

}  // namespace host::emu
