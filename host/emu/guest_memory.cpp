#include "host/emu/guest_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/emu/guest_layout.h"
#include "host/emu/address_hex.h"
#include "host/emu/thread_block.h"

namespace host::emu {
namespace {

static_assert(std::endian::native == std::endian::little, "guest values are copied as host integers");

uint64_t load(const uint8_t* at, unsigned bytes) {
    switch (bytes) {
    case 1: return *at;
    case 2: { uint16_t v; std::memcpy(&v, at, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, at, 4); return v; }
    default: { uint64_t v = 0; std::memcpy(&v, at, std::min<unsigned>(bytes, 8)); return v; }
    }
}

void store(uint8_t* at, unsigned bytes, uint64_t value) {
    switch (bytes) {
    case 1: *at = static_cast<uint8_t>(value); break;
    case 2: { uint16_t v = static_cast<uint16_t>(value); std::memcpy(at, &v, 2); break; }
    case 4: { uint32_t v = static_cast<uint32_t>(value); std::memcpy(at, &v, 4); break; }
    default: std::memcpy(at, &value, std::min<unsigned>(bytes, 8)); break;
    }
}

std::string not_provided(const std::string& field) { return "in " + field + ", which the host does not provide"; }

}  // namespace

GuestMemory::GuestMemory(Engine& engine, CallFault& fault) : engine_(engine), fault_(fault), heap_next_(kHeap) {
    map_callbacks(kStackLow, kStackTop - kStackLow, "stack");
    map_direct(kHeap, kHeapSize, UC_PROT_READ | UC_PROT_WRITE, "host memory");
    map_direct(kScratch, kPage, UC_PROT_READ | UC_PROT_WRITE, "scratch");
    map_thread_blocks();
}

// --- mapping -----------------------------------------------------------------------------

void GuestMemory::map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) {
    engine_.check(uc_mem_map(engine_.uc(), address, size, prot), "map " + what + " at " + hex(address));
}

uint8_t* GuestMemory::map_direct(uint32_t address, uint32_t size, uint32_t prot, const std::string& what) {
    uint8_t* host = engine_.host_memory(size);
    engine_.check(uc_mem_map_ptr(engine_.uc(), address, size, prot, host), "map " + what + " at " + hex(address));
    direct_.push_back({address, address + size, host, nullptr});
    return host;
}

// Unicorn 2.0.1 sends every guest store into writable RAM through its code-invalidation path
// (a tree allocated and freed per store, and a misaligned store byte by byte). Behind MMIO
// callbacks a store is a plain copy; the stack takes most of a module's stores.
void GuestMemory::map_callbacks(uint32_t address, uint32_t size, const std::string& what) {
    uint8_t* host = engine_.host_memory(size);
    auto load_cb = [](uc_engine*, uint64_t offset, unsigned bytes, void* memory) -> uint64_t {
        return load(static_cast<const uint8_t*>(memory) + offset, bytes);
    };
    auto store_cb = [](uc_engine*, uint64_t offset, unsigned bytes, uint64_t value, void* memory) {
        store(static_cast<uint8_t*>(memory) + offset, bytes, value);
    };
    engine_.check(uc_mmio_map(engine_.uc(), address, size, load_cb, host, store_cb, host),
                  "map " + what + " at " + hex(address));
    direct_.push_back({address, address + size, host, nullptr});
}

// Behind callbacks too, where a store the write hook refused is dropped: a field the host
// does not give stays unwritten.
void GuestMemory::map_thread_blocks() {
    uint32_t pages[] = {kThreadBlock, kProcessBlock};
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        BlockPage& page = blocks_[i];
        page = {pages[i], engine_.host_memory(kPage)};
        auto load_cb = [](uc_engine*, uint64_t offset, unsigned bytes, void* user) -> uint64_t {
            return load(static_cast<BlockPage*>(user)->host + offset, bytes);
        };
        auto store_cb = [](uc_engine*, uint64_t offset, unsigned bytes, uint64_t value, void* user) {
            auto* block = static_cast<BlockPage*>(user);
            if (thread_block_gives(block->begin + offset, bytes)) store(block->host + offset, bytes, value);
        };
        engine_.check(uc_mmio_map(engine_.uc(), page.begin, kPage, load_cb, &page, store_cb, &page),
                      "map the thread's blocks at " + hex(page.begin));
        direct_.push_back({page.begin, page.begin + kPage, page.host, nullptr});
    }
}

GuestMemory::CodeRange GuestMemory::map_image(const pe::Image& image, uint32_t base,
                                              const std::vector<uint8_t>& bytes) {
    image_ = &image;
    base_ = base;
    // Protection per page: the union of the sections on it; the headers are read-only.
    uint32_t pages = image.size_of_image() / kPage + (image.size_of_image() % kPage != 0);
    std::vector<uint32_t> prot(pages, UC_PROT_READ);
    for (const pe::Section& s : image.sections()) {
        uint32_t p = UC_PROT_READ;
        if (s.writable()) p |= UC_PROT_WRITE;
        if (s.executable()) p |= UC_PROT_EXEC;
        for (uint32_t page = s.rva / kPage; page < pages && page * kPage < s.rva + s.mapped_size; ++page)
            prot[page] |= p;
        if (s.writable()) writable_sections_.push_back({base + s.rva, base + s.rva + s.mapped_size});
    }
    image_code_pages_.assign(pages, false);
    uint32_t first_code = pages, end_code = 0;
    for (uint32_t page = 0; page < pages; ++page) {
        image_code_pages_[page] = (prot[page] & UC_PROT_EXEC) != 0;
        if (image_code_pages_[page]) {
            first_code = std::min(first_code, page);
            end_code = page + 1;
        }
    }
    CodeRange code;
    if (first_code < end_code) code = {base + first_code * kPage, base + end_code * kPage};

    uint8_t* host = engine_.host_memory(std::size_t{pages} * kPage);
    std::memcpy(host, bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t{pages} * kPage));
    for (uint32_t first = 0; first < pages;) {
        uint32_t last = first;
        while (last + 1 < pages && prot[last + 1] == prot[first]) ++last;
        uint32_t size = (last - first + 1) * kPage;
        engine_.check(uc_mem_map_ptr(engine_.uc(), base + first * kPage, size, prot[first],
                                     host + std::size_t{first} * kPage),
                      "map the image at " + hex(base + first * kPage));
        first = last + 1;
    }
    direct_.push_back({base, base + pages * kPage, host, &image_code_pages_});
    return code;
}

// --- access ------------------------------------------------------------------------------

const GuestMemory::Direct* GuestMemory::direct_block(uint64_t address, uint64_t size) const {
    for (const Direct& d : direct_)
        if (address >= d.begin && address + size <= d.end) return &d;
    return nullptr;
}

uint8_t* GuestMemory::direct(uint64_t address, uint64_t size) const {
    const Direct* d = direct_block(address, size);
    return d ? d->host + (address - d->begin) : nullptr;
}

bool GuestMemory::may_hold_code(uint64_t address, uint64_t size) const {
    // Code lives only on executable image pages and in memory the emulator owns (the
    // trampolines and stubs), which no direct block covers.
    for (uint64_t page = address / kPage; page <= (address + size - 1) / kPage; ++page) {
        uint64_t at = page * kPage;
        auto d = std::find_if(direct_.begin(), direct_.end(),
                              [at](const Direct& r) { return at >= r.begin && at < r.end; });
        if (d == direct_.end()) return true;
        if (d->code_pages != nullptr && (*d->code_pages)[(at - d->begin) / kPage]) return true;
    }
    return false;
}

bool GuestMemory::try_read(uint64_t address, void* out, std::size_t size) const {
    if (size == 0) return true;
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address) return false;
    if (const uint8_t* host = direct(address, size)) {
        std::memcpy(out, host, size);
        return true;
    }
    return uc_mem_read(engine_.uc(), address, out, size) == UC_ERR_OK;
}

bool GuestMemory::try_write(uint64_t address, const void* in, std::size_t size) {
    if (size == 0) return true;
    if (address > 0xFFFFFFFFull || size > 0x100000000ull - address) return false;
    if (const Direct* d = direct_block(address, size)) {
        std::memcpy(d->host + (address - d->begin), in, size);
        if (d->code_pages == nullptr) return true;  // data only
    } else if (uc_mem_write(engine_.uc(), address, in, size) != UC_ERR_OK) {
        return false;
    }
    // Unicorn keeps running translated code that a host write replaced (uc_mem_write too).
    if (may_hold_code(address, size)) uc_ctl_remove_cache(engine_.uc(), address, address + size);
    return true;
}

void GuestMemory::read(Addr address, void* out, std::size_t size) const {
    if (!try_read(address, out, size))
        throw HostError(engine_.label() + ": read of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

void GuestMemory::write(Addr address, const void* in, std::size_t size) {
    if (!try_write(address, in, size))
        throw HostError(engine_.label() + ": write of " + std::to_string(size) + " bytes at " + hex(address) +
                        " outside guest memory");
}

std::string GuestMemory::read_string(uint32_t address, std::size_t limit, const std::string& who) const {
    std::string text;
    uint64_t at = address;
    while (text.size() < limit) {
        uint64_t chunk = std::min<uint64_t>(kPage - at % kPage, limit - text.size());
        char buffer[kPage];
        const char* bytes = reinterpret_cast<const char*>(direct(at, chunk));
        if (bytes == nullptr) {
            if (at + chunk > 0x100000000ull || uc_mem_read(engine_.uc(), at, buffer, chunk) != UC_ERR_OK)
                throw HostError(engine_.label() + ": " + who + ": text at " + hex(address) +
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
    return text;
}

uint32_t GuestMemory::allocate(std::size_t size) {
    uint32_t start = (heap_next_ + 15) & ~15u;
    if (size > kHeapSize || uint64_t{start} + size + kHeapGap > kHeap + kHeapSize)
        throw HostError(engine_.label() + ": host memory exhausted (" + std::to_string(size) + " bytes asked)");
    allocations_[start] = static_cast<uint32_t>(size);
    heap_next_ = start + static_cast<uint32_t>(size) + kHeapGap;
    return start;  // the heap is never reused, so it is still zero
}

// --- write policy ------------------------------------------------------------------------

void GuestMemory::guard() {
    uc_hook hook;
    engine_.check(uc_hook_add(engine_.uc(), &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&on_write), this, 1, 0),
                  "add the write hook");
    // With any read hook Unicorn stores EIP before each load, so a faulting read (a block field
    // or unmapped memory) names its own instruction, not the start of its translated block.
    engine_.check(uc_hook_add(engine_.uc(), &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&on_block_read), this,
                              kThreadBlock, kProcessBlock + kPage - 1),
                  "add the thread block read hook");
}

bool GuestMemory::write_allowed(uint64_t address, uint64_t size) const {
    uint64_t end = address + size;
    if (address >= kStackLow && end <= kStackTop) return true;
    for (const Range& r : writable_sections_)
        if (address >= r.begin && end <= r.end) return true;
    if (address >= kThreadBlock && address < kProcessBlock + kPage) return thread_block_gives(address, size);
    auto it = allocations_.upper_bound(static_cast<uint32_t>(std::min<uint64_t>(address, 0xFFFFFFFFu)));
    if (it == allocations_.begin()) return false;
    --it;
    return address >= it->first && end <= uint64_t{it->first} + it->second;
}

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

void GuestMemory::on_block_read(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
    auto* memory = static_cast<GuestMemory*>(self);
    std::string field = thread_block_field(address, static_cast<uint64_t>(size));
    if (field.empty()) return;
    memory->fault_.fault("read of " + std::to_string(size) + " bytes at " + hex(address) + " " + not_provided(field) +
                         " (eip " + hex(memory->engine_.eip()) + ")");
    uc_emu_stop(uc);
}

void GuestMemory::on_write(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
    auto* memory = static_cast<GuestMemory*>(self);
    if (memory->write_allowed(address, static_cast<uint64_t>(size))) return;
    uint32_t eip = memory->engine_.eip();
    memory->fault_.fault("write of " + std::to_string(size) + " bytes at " + hex(address) + " " +
                         memory->where(address, static_cast<uint64_t>(size)) + " (eip " + hex(eip) + ")");
    uc_emu_stop(uc);
}

}  // namespace host::emu
