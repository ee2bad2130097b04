/*
 * Writes small pieces of x86 code into guest memory and does the host's part when one of them
 * runs. Imports and panel table words both go through add(), which places the code and appends a
 * slot, so a stub's address and its slot's index can be worked out from each other. at() goes from
 * address to slot; serve() then reads the arguments off the guest stack, calls the host function
 * and leaves the result where the rest of the stub code picks it up.
 */
#include "host/emu/stub_area.h"

#include <cstring>

#include "host/emu/guest_layout.h"
#include "host/emu/address_hex.h"

namespace host::emu {
namespace {

// Byte number `byte`, lowest first, as x86 stores immediates and addresses: le(0x1234, 1) is 0x12.
uint8_t le(uint32_t value, int byte) { return static_cast<uint8_t>(value >> (8 * byte)); }

}  // namespace

StubArea::StubArea(Cpu& cpu, GuestMemory& memory) : cpu_(cpu), memory_(memory) {
    memory_.map(kTrampolines, kPage, kProtRead | kProtExec, "trampolines");
    memory_.map(kStubs, kStubSpan, kProtRead | kProtExec, "stubs");

    // hlt where nothing is written: the call driver and the user switch go here later.
    uint8_t code[kPage];
    std::memset(code, 0xF4, sizeof code);
    memory_.write_code(kTrampolines, code, sizeof code, "write the trampolines");
    // Where no stub has been written, a stray jump hits a breakpoint instead of running on into
    // the next stub.
    std::vector<uint8_t> int3(kStubSpan, 0xCC);
    memory_.write_code(kStubs, int3.data(), int3.size(), "write the stub page");
}

uint32_t StubArea::add_import(const pe::Import& import) {
    StubSlot slot;
    slot.name = import.display();
    // An import by ordinal gets no spec. It still has an address to link against, and fails in
    // serve() if it is called.
    if (!import.ordinal) slot.spec = stubs::find_stub(import.dll, import.name);
    return add(std::move(slot));
}

uint32_t StubArea::add_panel_table(PanelServices* services) {
    const std::size_t size = panel_table_size();
    uint32_t table = memory_.allocate(size);
    // Words without an entry get a stub too, so that calling one gives an error naming its offset.
    for (uint32_t offset = 0; offset < size; offset += 4) {
        StubSlot slot;
        slot.kind = StubSlot::Kind::panel;
        slot.services = services;
        slot.panel = find_panel_entry(offset);
        slot.name = "panel table entry " + short_hex(offset) +
                    (slot.panel ? std::string(" (") + slot.panel->name + ")" : "");
        memory_.write<uint32_t>(table + offset, add(std::move(slot)));
    }
    return table;
}

uint32_t StubArea::add(StubSlot slot) {
    // The + 1 is the stub about to be added, which must fit whole.
    if ((slots_.size() + 1) * kStubStride > kStubSpan) throw HostError(cpu_.label() + ": too many stubs");
    uint32_t address = kStubs + static_cast<uint32_t>(slots_.size()) * kStubStride;
    // int kHostInterrupt: the hook runs the stub, sets EAX, and ECX = 1 for a float result;
    // jecxz over the fld that pushes that result exactly as an x87 load does; ret pops the
    // arguments of a stdcall function.
    unsigned pop = 0;
    if (slot.spec != nullptr && slot.spec->conv == stubs::CallConv::stdcall_) pop = 4 * slot.spec->arg_words;
    if (slot.panel != nullptr && slot.panel->conv == stubs::CallConv::stdcall_) pop = 4 * slot.panel->arg_words;
    // The jecxz distance of 6 is the length of the fld: two opcode bytes and a four-byte address.
    // Change one and the other must follow. For a stdcall function with two argument words pop is
    // 8, and the code ends in ret 8; otherwise it is ret 0.
    const uint8_t code[] = {0xCD, kHostInterrupt,
                            0xE3, 0x06,
                            0xDD, 0x05, le(kFldSlot, 0), le(kFldSlot, 1), le(kFldSlot, 2), le(kFldSlot, 3),
                            0xC2, le(pop, 0), le(pop, 1)};
    static_assert(sizeof code <= kStubStride);
    memory_.write_code(address, code, sizeof code, "write a stub");
    // Growing the vector may move the slots, so a pointer from at() holds only until the next
    // add().
    slots_.push_back(std::move(slot));
    return address;
}

const StubSlot* StubArea::at(uint32_t address) const {
    // An address in the middle of a stub matches no slot.
    if (address < kStubs || (address - kStubs) % kStubStride != 0) return nullptr;
    std::size_t index = (address - kStubs) / kStubStride;
    return index < slots_.size() ? &slots_[index] : nullptr;
}

std::size_t StubArea::serve(const StubSlot& slot) {
    uint32_t esp = cpu_.reg(Reg::esp);
    // The module's call left its return address at ESP, with argument word 0 just above it.
    uint32_t return_to = memory_.read<uint32_t>(esp);
    RunningStub context(memory_, cpu_.label(), slot.name, esp + 4, sound_sink_);

    stubs::StubResult result;
    if (slot.kind == StubSlot::Kind::import) {
        if (slot.spec == nullptr)
            throw HostError(cpu_.label() + ": call to " + slot.name +
                            ", an import the host does not provide (returning to " + hex(return_to) + ")");
        result = slot.spec->fn(context);
    } else {
        if (slot.panel == nullptr)
            throw HostError(cpu_.label() + ": call to " + slot.name +
                            ", which this host does not provide (returning to " + hex(return_to) + ")");
        if (slot.services == nullptr)
            throw HostError(cpu_.label() + ": " + slot.name + " has no services behind it");
        result = slot.panel->fn(*slot.services, context);
    }

    // The stub code goes on with jecxz: ECX = 1 loads the float result with the guest's fld.
    uint32_t is_real = result.kind == stubs::StubResult::Kind::real ? 1 : 0;
    if (is_real) memory_.write(Addr{kFldSlot}, &result.st0, sizeof result.st0);
    // ECX comes first because jecxz needs it for every kind of result. Without an integer result
    // the span is cut to one register and the guest's EAX stays as it was.
    const Reg regs[] = {Reg::ecx, Reg::eax};
    const uint32_t values[] = {is_real, result.eax};
    cpu_.write_regs(std::span(regs, result.kind == stubs::StubResult::Kind::integer ? 2 : 1), values);
    return context.bytes_moved();
}

}  // namespace host::emu
