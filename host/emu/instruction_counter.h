// Counts the instructions the module runs in its own code, per translated block (or, as a
// slower cross-check, per instruction), and stops a call that runs past its limit. The
// host's work for the module's import calls is charged to the same budget.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/emu/call_fault.h"
#include "host/emu/cpu.h"
#include "host/emu/guest_memory.h"

namespace host::emu {

class InstructionCounter {
public:
    InstructionCounter(Cpu& cpu, CallFault& fault, uint64_t max_per_call);

    // Counts code run in [image_begin, image_end]; blocks start only in `code`.
    void watch(uint32_t image_begin, uint32_t image_end, GuestMemory::CodeRange code, bool each_instruction);
    void start_call() { call_ = imports_ = 0; }
    // One import call (inside the interrupt hook): throws HostError past the bound of import
    // calls per call, and charges limits::kInstructionsPerImportCall.
    void count_import(const std::string& name);
    // Host work on the module's behalf, as instructions: it counts toward the call's limit,
    // not toward the instructions of the module's own code.
    void charge(uint64_t instructions);
    uint64_t total() const { return total_; }

private:
    struct BlockCount {
        uint32_t size = 0;  // 0: not seen yet
        uint32_t icount = 0;
    };
    static void on_block(void* self, uint64_t address, uint32_t size);
    static void on_instruction(void* self, uint64_t address, uint32_t size);
    void count(uint64_t instructions);
    void spend(uint64_t instructions);  // of the call's limit

    Cpu& cpu_;
    CallFault& fault_;
    uint64_t max_per_call_;
    uint64_t total_ = 0;
    uint64_t call_ = 0;
    uint64_t imports_ = 0;
    uint32_t code_begin_ = 0;               // first executable page of the image
    std::vector<BlockCount> block_counts_;  // by address from code_begin_, bounded
    std::unordered_map<uint32_t, BlockCount> far_block_counts_;  // blocks past the table
};

}  // namespace host::emu
