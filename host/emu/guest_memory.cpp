/*
 * Lays out the guest's address space, serves the host's reads, writes and allocations in it, and
 * judges the stores of module code. Regions backed by host memory are listed in direct_; try_read
 * and try_write look there first and use the bus for the rest. Host writes skip the store policy
 * but drop translations of bytes that may be code. After guard(), on_write puts each module store
 * to write_allowed, which relies on the writable sections from map_image and the sizes from
 * allocate; a refusal records a fault and stops the CPU. The image must therefore be mapped before
 * module code runs.
 */
#include "host/emu/guest_memory.h"

#include <algorithm>
#include <cstring>

#include "host/emu/guest_layout.h"
#include "host/emu/address_hex.h"
#include "host/emu/thread_block.h"

namespace host::emu {
namespace {

std::string not_provided(const std::string& field) { return "in " + field + ", which the host does not provide"; }

}  // namespace

// The stack is mapped first and so comes first in direct_, which direct_block searches in order.
GuestMemory::GuestMemory(Cpu& cpu, CallFault& fault) : cpu_(cpu), bus_(cpu.bus()), fault_(fault), heap_next_(kHeap) {
    map_data(kStackLow, kStackTop - kStackLow, "stack");
    map_direct(kHeap, kHeapSize, kProtRead | kProtWrite, "host memory");
    map_direct(kScratch, kPage, kProtRead | kProtWrite, "scratch");
    map_thread_blocks();
}

// --- mapping -----------------------------------------------------------------------------

void GuestMemory::map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) {
    // Adds nothing to direct_, so host access here goes through the bus and may_hold_code counts
    // these pages as code.
    bus_.map(address, size, prot, "map " + what + " at " + hex(address));
}

uint8_t* GuestMemory::map_direct(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) {
    uint8_t* host = bus_.host_memory(size);
    bus_.map_host(address, size, prot, host, "map " + what + " at " + hex(address));
    // The null code_pages marks the block as data: try_write then skips dropping translations.
    direct_.push_back({address, address + size, host, nullptr});
    return host;
}

// The stack takes most of a module's stores: data the CPU never runs (see map_data).
void GuestMemory::map_data(uint32_t address, uint32_t size, const std::string& what) {
    uint8_t* host = bus_.host_memory(size);
    bus_.map_data(address, size, host, nullptr, nullptr, "map " + what + " at " + hex(address));
    direct_.push_back({address, address + size, host, nullptr});
}

// Data too, where a store the write hook refused is dropped: a field the host does not
// give stays unwritten.
void GuestMemory::map_thread_blocks() {
    uint32_t pages[] = {kThreadBlock, kProcessBlock};
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        // A reference into the member array, not a copy: its address becomes the filter's user
        // pointer and must last as long as the mapping.
        BlockPage& page = blocks_[i];
        page = {pages[i], bus_.host_memory(kPage)};
        // The filter gets an offset within the page, while thread_block_gives takes a guest
        // address: offset 0x18 in the second page becomes 0x00032018.
        auto gives = [](void* user, uint64_t offset, unsigned bytes) {
            return thread_block_gives(static_cast<BlockPage*>(user)->begin + offset, bytes);
        };
        bus_.map_data(page.begin, kPage, page.host, gives, &page, "map the thread's blocks at " + hex(page.begin));
        direct_.push_back({page.begin, page.begin + kPage, page.host, nullptr});
    }
}

GuestMemory::CodeRange GuestMemory::map_image(const pe::Image& image, uint32_t base,
                                              const std::vector<uint8_t>& bytes) {
    // Kept by pointer for where(), so the image has to outlive this object's messages.
    image_ = &image;
    base_ = base;
    // Protection per page: the union of the sections on it; the headers are read-only.
    uint32_t pages = image.size_of_image() / kPage + (image.size_of_image() % kPage != 0);
    // The page count rounds up: an image of 0x3001 bytes takes 4 pages.
    std::vector<uint32_t> prot(pages, kProtRead);
    for (const pe::Section& s : image.sections()) {
        uint32_t p = kProtRead;
        if (s.writable()) p |= kProtWrite;
        if (s.executable()) p |= kProtExec;
        // A section at rva 0x1800 with 0x1000 bytes marks pages 1 and 2, since 0x2000 is still
        // below its end at 0x2800. The first bound keeps a section that reaches past the image
        // from indexing outside prot.
        for (uint32_t page = s.rva / kPage; page < pages && page * kPage < s.rva + s.mapped_size; ++page)
            prot[page] |= p;
        // Kept to the byte, unlike the page protection: a store beside the section on the same
        // page passes the CPU's check but not write_allowed.
        if (s.writable()) writable_sections_.push_back({base + s.rva, base + s.rva + s.mapped_size});
    }
    image_code_pages_.assign(pages, false);
    // These starting values leave first_code above end_code when no page is executable, and the
    // returned range stays empty.
    uint32_t first_code = pages, end_code = 0;
    for (uint32_t page = 0; page < pages; ++page) {
        image_code_pages_[page] = (prot[page] & kProtExec) != 0;
        if (image_code_pages_[page]) {
            first_code = std::min(first_code, page);
            end_code = page + 1;
        }
    }
    CodeRange code;
    // One range from the first executable page to the last, so it also takes in other pages that
    // lie between them.
    if (first_code < end_code) code = {base + first_code * kPage, base + end_code * kPage};

    uint8_t* host = bus_.host_memory(std::size_t{pages} * kPage);
    // Bytes beyond the last page are cut off; if there are fewer, the rest stays zero.
    std::memcpy(host, bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t{pages} * kPage));
    // Neighbouring pages of equal protection become one mapping: read, read+exec, read+exec,
    // read+write gives three. All of them point into the same host block, so one entry in direct_
    // covers the whole image.
    for (uint32_t first = 0; first < pages;) {
        uint32_t last = first;
        while (last + 1 < pages && prot[last + 1] == prot[first]) ++last;
        uint32_t size = (last - first + 1) * kPage;
        bus_.map_host(base + first * kPage, size, prot[first], host + std::size_t{first} * kPage,
                      "map the image at " + hex(base + first * kPage));
        first = last + 1;
    }
    direct_.push_back({base, base + pages * kPage, host, &image_code_pages_});
    return code;
}

// --- access ------------------------------------------------------------------------------

const GuestMemory::Direct* GuestMemory::direct_block(uint64_t address, uint64_t size) const {
    // The range must fit in a single block. One that spans two finds none, and the callers fall
    // back to the bus.
    for (const Direct& d : direct_)
        if (address >= d.begin && address + size <= d.end) return &d;
    return nullptr;
}

uint8_t* GuestMemory::direct(uint64_t address, uint64_t size) const {
    const Direct* d = direct_block(address, size);
    return d ? d->host + (address - d->begin) : nullptr;
}

// Needs size of at least 1, which try_write ensures, because the last page comes from address +
// size - 1. Every page touched is checked: 8 bytes at 0x10000FFC cover pages 0x10000 and 0x10001.
bool GuestMemory::may_hold_code(uint64_t address, uint64_t size) const {
    // Code lives only on executable image pages and in memory the emulator owns (the
    // trampolines and stubs), which no direct block covers.
    for (uint64_t page = address / kPage; page <= (address + size - 1) / kPage; ++page) {
        uint64_t at = page * kPage;
        auto d = std::find_if(direct_.begin(), direct_.end(),
                              [at](const Direct& r) { return at >= r.begin && at < r.end; });
        // A page in no direct block counts as code; a wrong yes costs a needless drop, a wrong no
        // would leave old code running.
        if (d == direct_.end()) return true;
        if (d->code_pages != nullptr && (*d->code_pages)[(at - d->begin) / kPage]) return true;
    }
    return false;
}

bool GuestMemory::try_read(uint64_t address, void* out, std::size_t size) const {
    if (size == 0) return true;
    // The address is tested first so that the subtraction cannot wrap. Four bytes at 0xFFFFFFFE
    // fail, as only two are left.
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address) return false;
    if (const uint8_t* host = direct(address, size)) {
        std::memcpy(out, host, size);
        return true;
    }
    return bus_.read(address, out, size);
}

bool GuestMemory::try_write(uint64_t address, const void* in, std::size_t size) {
    if (size == 0) return true;
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address) return false;
    if (const Direct* d = direct_block(address, size)) {
        // Copies straight into host memory, so page protection does not apply and the host can
        // fill read-only image pages.
        std::memcpy(d->host + (address - d->begin), in, size);
        if (d->code_pages == nullptr) return true;  // data only
    } else if (!bus_.write(address, in, size)) {
        return false;
    }
    // The CPU would go on running what it translated of the bytes replaced.
    if (may_hold_code(address, size)) bus_.drop_code(address, address + size);
    return true;
}

void GuestMemory::read(Addr address, void* out, std::size_t size) const {
    if (!try_read(address, out, size))
        throw HostError(cpu_.label() + ": read of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

void GuestMemory::write(Addr address, const void* in, std::size_t size) {
    if (!try_write(address, in, size))
        throw HostError(cpu_.label() + ": write of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

std::string GuestMemory::read_string(uint32_t address, std::size_t limit, const std::string& who) const {
    std::string text;
    uint64_t at = address;
    while (text.size() < limit) {
        // Each step ends at a page boundary, so text that ends just before an unmapped page is
        // still read. From an address ending in 0xFF0 with limit 100, the steps are 16 and then 84
        // bytes.
        uint64_t chunk = std::min<uint64_t>(kPage - at % kPage, limit - text.size());
        char buffer[kPage];
        const char* bytes = reinterpret_cast<const char*>(direct(at, chunk));
        if (bytes == nullptr) {
            // `at` is 64-bit and does not wrap: text running off the top of the address space ends
            // in the error, not at address 0.
            if (at + chunk > 0x100000000ull || !bus_.read(at, buffer, chunk))
                throw HostError(cpu_.label() + ": " + who + ": text at " + hex(address) +
                                " runs into unmapped memory at " + hex(at));
            bytes = buffer;
        }
        const void* nul = std::memchr(bytes, 0, chunk);
        if (nul != nullptr) {
            text.append(bytes, static_cast<const char*>(nul) - bytes);
            return text;
        }
        text.append(bytes, chunk);
        at += chunk;
    }
    // Text without a NUL within the limit is cut there and is no error.
    return text;
}

// Starts are multiples of 16. After 20 bytes at 0x01000000 the next free byte is 0x01000024, with
// the gap counted, and the next block starts at 0x01000030. The gap also gives a request for 0
// bytes an address of its own.
uint32_t GuestMemory::allocate(std::size_t size) {
    uint32_t start = (heap_next_ + 15) & ~15u;
    // Checking size by itself first keeps the sum from overflowing and the casts below from losing
    // bits.
    if (size > kHeapSize || uint64_t{start} + size + kHeapGap > kHeap + kHeapSize)
        throw HostError(cpu_.label() + ": host memory exhausted (" + std::to_string(size) + " bytes asked)");
    allocations_[start] = static_cast<uint32_t>(size);
    heap_next_ = start + static_cast<uint32_t>(size) + kHeapGap;
    return start;  // the heap is never reused, so it is still zero
}

// --- write policy ------------------------------------------------------------------------

void GuestMemory::guard() {
    cpu_.on_write(&on_write, this);
    // With any read hook the CPU stores EIP before each load, so a faulting read (a block field
    // or unmapped memory) names its own instruction, not the start of its translated block.
    cpu_.on_read(&on_block_read, this, kThreadBlock, kProcessBlock + kPage - 1);
}

// A store must lie wholly inside one permitted range; one that crosses its end is refused even if
// the next byte is writable too.
bool GuestMemory::write_allowed(uint64_t address, uint64_t size) const {
    uint64_t end = address + size;
    if (address >= kStackLow && end <= kStackTop) return true;
    for (const Range& r : writable_sections_)
        if (address >= r.begin && end <= r.end) return true;
    if (address >= kThreadBlock && address < kProcessBlock + kPage) return thread_block_gives(address, size);
    // upper_bound gives the first allocation after the address, so the one before it is the only
    // candidate. With 20 bytes at 0x01000000, 4 bytes at 0x01000010 pass and 4 at 0x01000012 do
    // not, since they end at 0x01000016. The clamp fits the address to the map's 32-bit keys.
    auto it = allocations_.upper_bound(static_cast<uint32_t>(std::min<uint64_t>(address, 0xFFFFFFFFu)));
    if (it == allocations_.begin()) return false;
    --it;
    return address >= it->first && end <= uint64_t{it->first} + it->second;
}

// Chooses only the wording and does not judge the store again, so it is meant for stores that
// write_allowed refused.
std::string GuestMemory::where(uint64_t address, uint64_t size) const {
    if (std::string field = thread_block_field(address, size); !field.empty()) return not_provided(field);
    if (image_ != nullptr && address >= base_ && address < uint64_t{base_} + image_->size_of_image()) {
        const pe::Section* s = image_->section_at(static_cast<uint32_t>(address - base_));
        return s ? "in read-only section " + s->name + " of " + image_->label()
                 : "in the headers of " + image_->label();
    }
    if (address >= kHeap && address < kHeap + kHeapSize) {
        auto it = allocations_.upper_bound(static_cast<uint32_t>(address));
        if (it != allocations_.begin()) {
            --it;
            uint64_t end = uint64_t{it->first} + it->second;
            // For 20 bytes at 0x01000000, a store at 0x01000018 is reported as 4 bytes past the
            // end.
            if (address >= end)
                return std::to_string(address - end) + " bytes past the end of host allocation " +
                       hex(it->first) + " (" + std::to_string(it->second) + " bytes)";
            return "across the end of host allocation " + hex(it->first) + " (" +
                   std::to_string(it->second) + " bytes)";
        }
        return "in unallocated host memory";
    }
    if (address >= kStackLow && address < kStackTop) return "across the end of the stack";
    if (address >= kTrampolines && address < kStubs + kStubSpan) return "in the host's stub area";
    return "outside the module's writable memory";
}

void GuestMemory::on_block_read(void* self, uint64_t address, int size) {
    auto* memory = static_cast<GuestMemory*>(self);
    std::string field = thread_block_field(address, static_cast<uint64_t>(size));
    // An empty name means there is nothing to object to, and the read goes ahead.
    if (field.empty()) return;
    memory->fault_.fault("read of " + std::to_string(size) + " bytes at " + hex(address) + " " + not_provided(field) +
                         " (eip " + hex(memory->cpu_.eip()) + ")");
    memory->cpu_.stop();
}

void GuestMemory::on_write(void* self, uint64_t address, int size) {
    auto* memory = static_cast<GuestMemory*>(self);
    // Runs for every store of module code, so a permitted one returns before any text is built.
    if (memory->write_allowed(address, static_cast<uint64_t>(size))) return;
    uint32_t eip = memory->cpu_.eip();
    memory->fault_.fault("write of " + std::to_string(size) + " bytes at " + hex(address) + " " +
                         memory->where(address, static_cast<uint64_t>(size)) + " (eip " + hex(eip) + ")");
    memory->cpu_.stop();
}

}  // namespace host::emu
