// What Windows gives every thread at FS: its thread information block and the process
// environment block it points to, with the few fields a C runtime's start-up reads, at the
// offsets of 32-bit Windows. Every other byte of the two pages is a field the host does not
// provide: module code that touches one fails its call with a line naming the field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::emu {

struct BlockWord {
    uint32_t address;
    uint32_t value;
};

// The fields the host gives, each one word, for a module loaded at `image_base`.
std::vector<BlockWord> thread_block_words(uint32_t image_base);

// Whether every byte of [address, address + size) lies in a field the host gives.
bool thread_block_gives(uint64_t address, uint64_t size);

// "thread block field fs:[0x2c]" or "process block field 0x18": the first byte of
// [address, address + size) on the blocks' pages that no given field holds; empty when
// there is none.
std::string thread_block_field(uint64_t address, uint64_t size);

}  // namespace host::emu
