// The Unicorn i386 engine of one module: opened once, its errors as HostError naming the
// module, its registers as 32-bit words, and the host memory it maps, which outlives it.
#pragma once

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host::emu {

class Engine {
public:
    explicit Engine(std::string label);  // label: "emulated i386 Brevanolis.gau"
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    uc_engine* uc() const { return uc_; }
    const std::string& label() const { return label_; }

    // Throws "<label>: cannot <what>: <unicorn's reason>" unless `err` is UC_ERR_OK.
    void check(uc_err err, const std::string& what) const;
    uint32_t reg(uc_x86_reg r) const;  // 16-bit registers fill the low half
    void set_reg(uc_x86_reg r, uint32_t value);
    uint32_t eip() const noexcept;  // for hooks, which must not throw

    // Zeroed host memory of `size` bytes, kept until after the engine is closed.
    uint8_t* host_memory(std::size_t size);

private:
    class HostBlock;
    std::string label_;
    std::vector<std::unique_ptr<HostBlock>> blocks_;  // destroyed after uc_close
    uc_engine* uc_ = nullptr;
};

}  // namespace host::emu
