#include "host/emu/thread_block.h"

#include <algorithm>
#include <array>

#include "host/emu/guest_layout.h"
#include "host/emu/address_hex.h"

namespace host::emu {
namespace {

// Windows numbers processes and threads in multiples of four.
constexpr uint32_t kProcessId = 0x0100;
constexpr uint32_t kThreadId = 0x0104;

constexpr std::array<BlockWord, 10> given_words(uint32_t image_base) {
    return {{
        {kThreadBlock + 0x00, 0xFFFFFFFF},     // ExceptionList: the end of an empty handler chain
        {kThreadBlock + 0x04, kStackTop},      // StackBase
        {kThreadBlock + 0x08, kStackLow},      // StackLimit: the whole stack is committed
        {kThreadBlock + 0x18, kThreadBlock},   // Self, what NtCurrentTeb reads
        {kThreadBlock + 0x20, kProcessId},     // ClientId.UniqueProcess
        {kThreadBlock + 0x24, kThreadId},      // ClientId.UniqueThread
        {kThreadBlock + 0x30, kProcessBlock},  // ProcessEnvironmentBlock
        {kThreadBlock + 0x34, 0},              // LastErrorValue: no call has failed
        // InheritedAddressSpace, ReadImageFileExecOptions, BeingDebugged, SpareBool: all clear.
        {kProcessBlock + 0x00, 0},
        // ImageBaseAddress: the module is the only image of the emulated process.
        {kProcessBlock + 0x08, image_base},
    }};
}

bool given(uint64_t address) {
    for (const BlockWord& w : given_words(0))
        if (address >= w.address && address < uint64_t{w.address} + 4) return true;
    return false;
}

}  // namespace

std::vector<BlockWord> thread_block_words(uint32_t image_base) {
    auto words = given_words(image_base);
    return {words.begin(), words.end()};
}

bool thread_block_gives(uint64_t address, uint64_t size) {
    for (uint64_t at = address; at < address + size; ++at)
        if (!given(at)) return false;
    return true;
}

std::string thread_block_field(uint64_t address, uint64_t size) {
    // Only the bytes on the two pages: a host store may be far larger.
    for (uint32_t page : {kThreadBlock, kProcessBlock}) {
        uint64_t begin = std::max<uint64_t>(address, page);
        uint64_t end = std::min<uint64_t>(address + size, uint64_t{page} + kPage);
        for (uint64_t at = begin; at < end; ++at) {
            if (given(at)) continue;
            if (page == kThreadBlock) return "thread block field fs:[" + short_hex(at - page) + "]";
            return "process block field " + short_hex(at - page);
        }
    }
    return {};
}

}  // namespace host::emu
