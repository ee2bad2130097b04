/*
 * Wraps one Unicorn handle and the host pages it maps. Failures pass through check(), which throws
 * with the label, except in eip(), which hooks may call. The destructor closes the engine in its
 * body, and the members go after that, so blocks_ unmaps its pages when nothing can run on them.
 */
#include "host/emu/engine.h"

#include <sys/mman.h>

#include "host/base/host_error.h"

namespace host::emu {

// Anonymous pages, zeroed by the kernel and large enough to back a whole guest region.
class Engine::HostBlock {
public:
    explicit HostBlock(std::size_t size) : size_(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw HostError("cannot reserve " + std::to_string(size) + " bytes of guest memory");
        data_ = static_cast<uint8_t*>(p);
    }
    ~HostBlock() { munmap(data_, size_); }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

Engine::Engine(std::string label) : label_(std::move(label)) {
    check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "start the emulator");
}

Engine::~Engine() {
    if (uc_ != nullptr) uc_close(uc_);
}

void Engine::check(uc_err err, const std::string& what) const {
    if (err != UC_ERR_OK) throw HostError(label_ + ": cannot " + what + ": " + uc_strerror(err));
}

uint32_t Engine::reg(uc_x86_reg r) const {
    // Starts at zero because a 16-bit register fills only the low half.
    uint32_t value = 0;
    check(uc_reg_read(uc_, r, &value), "read a register");
    return value;
}

void Engine::set_reg(uc_x86_reg r, uint32_t value) { check(uc_reg_write(uc_, r, &value), "write a register"); }

uint32_t Engine::eip() const noexcept {
    uint32_t value = 0;
    uc_reg_read(uc_, UC_X86_REG_EIP, &value);
    return value;
}

// The pointer stays valid as blocks_ grows: the vector moves its unique_ptrs, not the pages.
uint8_t* Engine::host_memory(std::size_t size) {
    blocks_.push_back(std::make_unique<HostBlock>(size));
    return blocks_.back()->data();
}

}  // namespace host::emu
