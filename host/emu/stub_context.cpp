/*
 * Gives a running stub checked access to its argument words and to guest memory. A failed check
 * becomes a HostError naming the module and the stub. Memory reads and writes add their size to
 * bytes_moved_; argument reads do not.
 */
#include "host/emu/stub_context.h"

#include "host/emu/guest_layout.h"
#include "host/emu/address_hex.h"

namespace host::emu {

uint32_t RunningStub::arg(unsigned word) {
    uint32_t value;
    // Worked out in 64 bits, so that an argument address near 4 GiB cannot wrap to a low one and
    // pass the check.
    uint64_t address = uint64_t{args_at_} + 4ull * word;
    if (address + 4 > kStackTop || !memory_.try_read(address, &value, 4))
        throw HostError(label_ + ": " + name_ + ": argument " + std::to_string(word) + " lies outside the stack");
    return value;
}

void RunningStub::read_memory(uint32_t address, void* out, std::size_t size) {
    bytes_moved_ += size;
    if (!memory_.try_read(address, out, size))
        throw HostError(label_ + ": " + name_ + ": read of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

void RunningStub::write_memory(uint32_t address, const void* in, std::size_t size) {
    // An empty write succeeds at any address.
    if (size == 0) return;
    bytes_moved_ += size;
    // The whole range is checked before the first byte is stored, so a refused write changes
    // nothing. The search by single bytes runs just for the message.
    if (!memory_.write_allowed(address, size)) {
        uint64_t end = uint64_t{address} + size;
        uint64_t bad = address;
        while (bad < end && memory_.write_allowed(bad, 1)) ++bad;  // the first byte that may not be written
        throw HostError(label_ + ": " + name_ + ": write of " + std::to_string(size) + " bytes at " + hex(address) +
                        " reaches " + hex(bad) + " " + memory_.where(bad) + " (called from " +
                        hex(memory_.read<uint32_t>(args_at_ - 4)) + ")");
    }
    if (!memory_.try_write(address, in, size))
        throw HostError(label_ + ": " + name_ + ": write of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

}  // namespace host::emu
