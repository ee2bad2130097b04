// The module's 32-bit address space as the host sees it: what is mapped where, which
// stores the module may make, the host's allocations, and reads and writes that bypass the
// emulator wherever host memory backs the guest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/base/typed_access.h"
#include "host/emu/call_fault.h"
#include "host/emu/cpu.h"
#include "host/module/module_runtime.h"
#include "host/pe/pe_image.h"

namespace host::emu {

class GuestMemory : public TypedAccess<GuestMemory, Addr> {
public:
    // Maps the stack, the host heap, the scratch page and the thread's blocks (host/emu/thread_block.h).
    GuestMemory(Cpu& cpu, CallFault& fault);
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    // Memory only the emulator reaches (code the host writes once).
    void map(uint32_t address, uint32_t size, uint32_t prot, const std::string& what);
    // The image's pages with the protection of their sections. Returns the executable pages.
    struct CodeRange {
        uint32_t begin = 0;  // empty when begin == end
        uint32_t end = 0;
    };
    CodeRange map_image(const pe::Image& image, uint32_t base, const std::vector<uint8_t>& bytes);
    // Faults every store by module code outside its writable memory, and every read of a
    // thread block field the host does not give.
    void guard();

    // Guest bytes; false when [address, address + size) is not all mapped.
    bool try_read(uint64_t address, void* out, std::size_t size) const;
    bool try_write(uint64_t address, const void* in, std::size_t size);
    // The same, throwing HostError for memory outside the guest.
    void read(Addr address, void* out, std::size_t size) const;
    void write(Addr address, const void* in, std::size_t size);
    using TypedAccess::read;
    using TypedAccess::write;
    // Code the host writes once (the stubs): throws HostError, and no old translation runs.
    void write_code(uint32_t address, const void* in, std::size_t size, const std::string& what) {
        bus_.write_code(address, in, size, what);
    }
    // The text at `address` up to its NUL or `limit` characters; `who` names the reader in
    // the error for text that runs into unmapped memory.
    std::string read_string(uint32_t address, std::size_t limit, const std::string& who) const;

    // Zeroed host memory the module may read and write, never reused.
    uint32_t allocate(std::size_t size);

    // Whether module code may store [address, address + size), and where a store that may
    // not lands, for the message.
    bool write_allowed(uint64_t address, uint64_t size) const;
    std::string where(uint64_t address, uint64_t size = 1) const;

private:
    // Guest memory the host reaches directly: [begin, end) is host + (address - begin).
    struct Direct {
        uint32_t begin;
        uint32_t end;
        uint8_t* host;
        const std::vector<bool>* code_pages;  // pages that may hold translated code, or none
    };
    struct Range {
        uint32_t begin;
        uint32_t end;
    };
    struct BlockPage {
        uint32_t begin;
        uint8_t* host;
    };

    uint8_t* map_direct(uint32_t address, uint32_t size, uint32_t prot, const std::string& what);
    void map_data(uint32_t address, uint32_t size, const std::string& what);  // read+write, no execute
    void map_thread_blocks();
    // Host memory behind [address, address + size), or nullptr when it is not one direct block.
    uint8_t* direct(uint64_t address, uint64_t size) const;
    const Direct* direct_block(uint64_t address, uint64_t size) const;
    bool may_hold_code(uint64_t address, uint64_t size) const;
    static void on_block_read(void* self, uint64_t address, int size);
    static void on_write(void* self, uint64_t address, int size);

    Cpu& cpu_;
    GuestBus& bus_;
    CallFault& fault_;
    std::vector<Direct> direct_;
    std::array<BlockPage, 2> blocks_{};  // the thread's blocks' callbacks hold their addresses
    std::vector<bool> image_code_pages_;
    const pe::Image* image_ = nullptr;  // for messages
    uint32_t base_ = 0;
    std::vector<Range> writable_sections_;
    std::map<uint32_t, uint32_t> allocations_;  // start -> size
    uint32_t heap_next_;
};

}  // namespace host::emu
