// Where the host puts its own things in the module's 32-bit address space, and the
// interrupt through which guest code hands control to the host.
#pragma once

#include <cstdint>

namespace host::emu {

// The low 64 KiB stay unmapped so that null pointers fault.
constexpr uint32_t kPage = 0x1000;
// Emulation never stops for a stub or a return: the code there raises this interrupt and
// the interrupt hook does the host's part. A stop and restart costs far more, and unicorn
// throws away the translated blocks at every exit address each time it returns.
constexpr uint8_t kHostInterrupt = 0x81;
constexpr uint32_t kTrampolines = 0x00010000;          // read+execute
constexpr uint32_t kUserSwitch = kTrampolines + 0x20;  // iret to user privilege, once at load
constexpr uint32_t kCallDriver = kTrampolines + 0x00;  // where every host call returns (call_driver.h)
constexpr uint32_t kCallDriverEnd = kTrampolines + 0x20;
constexpr uint32_t kDescriptorTable = kTrampolines + 0x800;
constexpr uint32_t kScratch = 0x00011000;              // read+write, host only
constexpr uint32_t kFldSlot = kScratch + 0x08;
constexpr uint32_t kStubs = 0x00020000;  // one piece of code per stub
constexpr uint32_t kStubSpan = 0x00010000;
constexpr uint32_t kHostAreaEnd = kStubs + kStubSpan;  // trampolines to stubs: no module data
constexpr uint32_t kStubStride = 16;
// The thread's information block (at FS) and its process block, a page each, read+write.
// An unmapped page between them, so an access past the first reaches nothing of the second.
constexpr uint32_t kThreadBlock = 0x00030000;
constexpr uint32_t kProcessBlock = kThreadBlock + 2 * kPage;
constexpr uint32_t kStackLow = 0x00100000;  // guard pages below stay unmapped
constexpr uint32_t kStackTop = 0x00200000;
constexpr uint32_t kStackStart = kStackTop - 0x40;  // ESP before a host call pushes anything
constexpr uint32_t kResultSlot = kStackTop - 0x10;  // above every call's frame
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x01000000;
constexpr uint32_t kHeapGap = 16;  // unowned bytes between allocations
constexpr uint32_t kReservedEnd = kHeap + kHeapSize;
constexpr uint32_t kThreadFlags = 0x00000202;  // EFLAGS of a call: IF set, DF clear, IOPL 0
constexpr uint32_t kFallbackBase = 0x10000000;  // for an image that prefers the reserved range

}  // namespace host::emu
