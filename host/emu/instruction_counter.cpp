/*
 * Spends a per-call instruction budget from inside the CPU's hooks. watch() installs one hook, per
 * block or per instruction, and both kinds end in count(), which raises the running total and the
 * call's spending, while charge() raises the spending alone. A block's instruction count is asked
 * of the CPU when its address is first met and then kept, so a loop costs a lookup per pass.
 * Overspending reports a fault and stops the CPU; too many import calls throw instead.
 */
#include "host/emu/instruction_counter.h"

#include <algorithm>
#include <string>

#include "host/emu/address_hex.h"
#include "host/limits.h"

namespace host::emu {

InstructionCounter::InstructionCounter(Cpu& cpu, CallFault& fault, uint64_t max_per_call)
    : cpu_(cpu), fault_(fault), max_per_call_(max_per_call) {}

void InstructionCounter::watch(uint32_t image_begin, uint32_t image_end, GuestMemory::CodeRange code,
                               bool each_instruction) {
    // For an empty range code_begin_ stays 0 and the table empty, so on_block() files the blocks
    // in the far map.
    if (code.begin < code.end) {
        code_begin_ = code.begin;
        // A flat table for as much code as a gauge has; a larger section costs only what runs.
        block_counts_.resize(std::min<std::size_t>(std::size_t{code.end - code.begin}, limits::kCountTableCodeBytes));
    }
    if (each_instruction)
        cpu_.on_instruction(&on_instruction, this, image_begin, image_end);
    else
        cpu_.on_block(&on_block, this, image_begin, image_end);
}

void InstructionCounter::count(uint64_t instructions) {
    total_ += instructions;
    spend(instructions);
}

void InstructionCounter::charge(uint64_t instructions) { spend(instructions); }

void InstructionCounter::spend(uint64_t instructions) {
    call_ += instructions;
    // A call may spend exactly max_per_call_; the next instruction is too many.
    if (call_ > max_per_call_) {
        fault_.fault("ran more than " + std::to_string(max_per_call_) +
                     " instructions in one call (endless loop?) at eip " + hex(cpu_.eip()));
        cpu_.stop();
    }
}

void InstructionCounter::count_import(const std::string& name) {
    if (++imports_ > limits::kImportCallsPerCall)
        throw HostError(cpu_.label() + ": made more than " + std::to_string(limits::kImportCallsPerCall) +
                        " import calls in one call (endless loop?), the last to " + name);
    charge(limits::kInstructionsPerImportCall);
}

void InstructionCounter::on_block(void* self, uint64_t address, uint32_t size) {
    auto* counter = static_cast<InstructionCounter*>(self);
    // Blocks start only on executable pages of the image: a flat table by address.
    uint64_t index = address - counter->code_begin_;
    // Below code_begin_ the index wraps to a huge value and misses the table; such a block is
    // counted through this temporary and asked for again next time.
    BlockCount unknown{};
    BlockCount& known = index < counter->block_counts_.size() ? counter->block_counts_[index]
                        : address >= counter->code_begin_
                            ? counter->far_block_counts_[static_cast<uint32_t>(address)]
                            : unknown;
    // A fresh entry has size 0, and a block translated anew with another length also differs, so
    // both are asked for again.
    if (known.size != size) {
        uint32_t icount = counter->cpu_.block_instructions(address, size);
        if (icount == 0) {
            counter->fault_.fault("cannot count the instructions of the block at " + hex(address));
            counter->cpu_.stop();
            return;
        }
        known = {size, icount};
    }
    counter->count(known.icount);
}

void InstructionCounter::on_instruction(void* self, uint64_t, uint32_t) {
    static_cast<InstructionCounter*>(self)->count(1);
}

}  // namespace host::emu
