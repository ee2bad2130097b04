// CPU exceptions and invalid memory accesses of module code, as one-line fault messages.
#pragma once

#include <cstdint>

#include "host/emu/call_fault.h"
#include "host/emu/engine.h"

namespace host::emu {

const char* exception_name(uint32_t number);  // "page fault"

class CpuFaults {
public:
    CpuFaults(Engine& engine, CallFault& fault) : engine_(engine), fault_(fault) {}
    // Faults the call at an invalid memory access or an invalid instruction.
    void watch();

private:
    static bool on_invalid_memory(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                                  void* self);
    static bool on_invalid_instruction(uc_engine* uc, void* self);

    Engine& engine_;
    CallFault& fault_;
};

}  // namespace host::emu
