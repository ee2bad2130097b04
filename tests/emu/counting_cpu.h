// The real CPU (Unicorn) with its entries counted: every run() is one emulator entry, the
// fixed cost the host pays to go into module code.
#pragma once

#include <memory>
#include <string>

#include "host/emu/cpu.h"
#include "host/emu/unicorn_cpu.h"

namespace emu_test {

// Forwards every operation unchanged to the one CPU it owns, adding only the count. It can
// therefore stand in for that CPU in a runtime, and a new method of the interface needs a
// forwarder here too.
class CountingCpu final : public host::emu::Cpu {
public:
    using Reg = host::emu::Reg;
    explicit CountingCpu(std::string label) : cpu_(host::emu::make_unicorn_cpu(std::move(label))) {}

    // The count is never reset, so a test reads it before and after the calls of interest and
    // compares the difference.
    int runs() const { return runs_; }

    const std::string& label() const override { return cpu_->label(); }
    host::emu::GuestBus& bus() override { return cpu_->bus(); }
    uint32_t reg(Reg r) const override { return cpu_->reg(r); }
    void set_reg(Reg r, uint32_t value) override { cpu_->set_reg(r, value); }
    void read_regs(std::span<const Reg> regs, uint32_t* values) const override { cpu_->read_regs(regs, values); }
    void write_regs(std::span<const Reg> regs, const uint32_t* values) override { cpu_->write_regs(regs, values); }
    uint32_t eip() const noexcept override { return cpu_->eip(); }
    void set_descriptor_table(uint32_t base, uint16_t limit) override { cpu_->set_descriptor_table(base, limit); }
    std::string run(uint32_t begin, uint32_t until) override {
        // Counted before the run starts, so an entry that ends in an error is included as well.
        ++runs_;
        return cpu_->run(begin, until);
    }
    void stop() noexcept override { cpu_->stop(); }
    uint32_t block_instructions(uint64_t address, uint32_t size) override {
        return cpu_->block_instructions(address, size);
    }
    // Hook and user pointer go straight to the inner CPU, which then calls the hook directly; the
    // wrapper is not involved when a callback fires.
    void on_block(CodeHook hook, void* user, uint32_t begin, uint32_t end) override {
        cpu_->on_block(hook, user, begin, end);
    }
    void on_instruction(CodeHook hook, void* user, uint32_t begin, uint32_t end) override {
        cpu_->on_instruction(hook, user, begin, end);
    }
    void on_write(AccessHook hook, void* user) override { cpu_->on_write(hook, user); }
    void on_read(AccessHook hook, void* user, uint32_t begin, uint32_t end) override {
        cpu_->on_read(hook, user, begin, end);
    }
    void on_interrupt(InterruptHook hook, void* user) override { cpu_->on_interrupt(hook, user); }
    void on_bad_access(BadAccessHook hook, void* user) override { cpu_->on_bad_access(hook, user); }
    void on_invalid_instruction(InvalidInstructionHook hook, void* user) override {
        cpu_->on_invalid_instruction(hook, user);
    }

private:
    // Sole owner of the real CPU, which is destroyed together with the wrapper. References
    // returned by label() and bus() belong to it and must not be used after that.
    std::unique_ptr<host::emu::Cpu> cpu_;
    int runs_ = 0;
};

}  // namespace emu_test
