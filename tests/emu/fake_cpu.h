// A scripted emu::Cpu for tests of the layers above it: registers in an array, guest memory
// as host buffers, and a run that executes only the host's own stub and call driver code
// (int, jecxz, jmp, mov of an immediate, fld, fstp, ret, the iret to user privilege). Module code is a test function at an address: run() calls
// it when EIP gets there, and it moves the registers and memory as the module would.
#pragma once

#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/emu/cpu.h"

namespace emu_test {

class FakeCpu final : public host::emu::Cpu, public host::emu::GuestBus {
public:
    using Reg = host::emu::Reg;
    // Module code at an address: returns where it goes next (its `ret` or a call).
    using GuestCode = std::function<uint32_t(FakeCpu&)>;

    const std::string& label() const override { return label_; }
    GuestBus& bus() override { return *this; }

    // --- GuestBus ---
    void map(uint32_t address, uint32_t size, uint32_t prot, const std::string&) override {
        map_host(address, size, prot, host_memory(size), "");
    }
    void map_host(uint32_t address, uint32_t size, uint32_t prot, uint8_t* host, const std::string&) override {
        regions_.push_back({address, uint64_t{address} + size, prot, host});
    }
    // Only module stores pass the filter, and the fake's module code stores nothing.
    void map_data(uint32_t address, uint32_t size, uint8_t* host, StoreFilter, void*, const std::string&) override {
        regions_.push_back({address, uint64_t{address} + size, host::emu::kProtRead | host::emu::kProtWrite, host});
    }
    uint8_t* host_memory(std::size_t size) override { return owned_.emplace_back(size, 0).data(); }
    bool read(uint64_t address, void* out, std::size_t size) override {
        uint8_t* at = find(address, size);
        if (at != nullptr) std::memcpy(out, at, size);
        return at != nullptr;
    }
    bool write(uint64_t address, const void* in, std::size_t size) override {
        uint8_t* at = find(address, size);
        if (at != nullptr) std::memcpy(at, in, size);
        return at != nullptr;
    }
    void write_code(uint32_t address, const void* in, std::size_t size, const std::string& what) override {
        if (!write(address, in, size)) throw std::runtime_error("cannot " + what);
    }
    void drop_code(uint64_t, uint64_t) override {}

    // --- Cpu ---
    uint32_t reg(Reg r) const override { return regs_[static_cast<std::size_t>(r)]; }
    void set_reg(Reg r, uint32_t value) override { regs_[static_cast<std::size_t>(r)] = value; }
    void read_regs(std::span<const Reg> regs, uint32_t* values) const override {
        for (std::size_t i = 0; i < regs.size(); ++i) values[i] = reg(regs[i]);
    }
    void write_regs(std::span<const Reg> regs, const uint32_t* values) override {
        for (std::size_t i = 0; i < regs.size(); ++i) set_reg(regs[i], values[i]);
    }
    uint32_t eip() const noexcept override { return reg(Reg::eip); }
    void set_descriptor_table(uint32_t, uint16_t) override {}

    std::string run(uint32_t begin, uint32_t until) override {
        ++runs_;
        set_reg(Reg::eip, begin);
        stopped_ = refused_ = false;
        for (int steps = 0; !stopped_ && eip() != until; ++steps) {
            if (steps > 10000) return "the fake ran too long";
            if (auto code = guest_code_.find(eip()); code != guest_code_.end()) {
                set_reg(Reg::eip, code->second(*this));
                continue;
            }
            if (std::string error = step(); !error.empty()) return error;
        }
        return refused_ ? "the access was refused" : "";
    }
    void stop() noexcept override { stopped_ = true; }
    uint32_t block_instructions(uint64_t, uint32_t) override { return block_instructions_; }

    void on_block(CodeHook hook, void* user, uint32_t, uint32_t) override { blocks_.push_back({hook, user}); }
    void on_instruction(CodeHook, void*, uint32_t, uint32_t) override {}
    void on_write(AccessHook, void*) override {}
    void on_read(AccessHook, void*, uint32_t, uint32_t) override {}
    void on_interrupt(InterruptHook hook, void* user) override { interrupts_.push_back({hook, user}); }
    void on_bad_access(BadAccessHook hook, void* user) override { bad_accesses_.push_back({hook, user}); }
    void on_invalid_instruction(InvalidInstructionHook, void*) override {}

    // --- for the test ---
    void at(uint32_t address, GuestCode code) { guest_code_[address] = std::move(code); }
    void push(uint32_t word) {
        set_reg(Reg::esp, reg(Reg::esp) - 4);
        if (!write(reg(Reg::esp), &word, 4)) throw std::runtime_error("push outside the stack");
    }
    uint32_t word_at(uint32_t address) {
        uint32_t value = 0;
        if (!read(address, &value, 4)) throw std::runtime_error("read outside guest memory");
        return value;
    }
    double st0() const { return st0_; }  // the last fld
    void set_st0(double value) { st0_ = value; }  // what module code leaves for an fstp
    int runs() const { return runs_; }  // emulator entries so far
    // Module code runs a translated block of `instructions`, as the block hook sees it.
    void run_block(uint32_t address, uint32_t size, uint32_t instructions) {
        block_instructions_ = instructions;
        for (const Hook<CodeHook>& h : blocks_) h.fn(h.user, address, size);
    }
    // Module code makes an access the CPU refuses: the hooks hear of it, and the run ends.
    void refuse(host::emu::BadAccess kind, uint64_t address, int size) {
        for (const Hook<BadAccessHook>& h : bad_accesses_) h.fn(h.user, kind, address, size);
        stop();
        refused_ = true;
    }

private:
    struct Region {
        uint64_t begin, end;
        uint32_t prot;
        uint8_t* host;
    };
    template <class Fn> struct Hook {
        Fn fn;
        void* user;
    };

    uint8_t* find(uint64_t address, std::size_t size) {
        for (const Region& r : regions_)
            if (address >= r.begin && address + size <= r.end) return r.host + (address - r.begin);
        return nullptr;
    }
    uint8_t byte(uint32_t at) {
        uint8_t b = 0xF4;
        read(at, &b, 1);
        return b;
    }
    uint32_t imm32(uint32_t at) { return word_at(at); }
    // A push moves the top of the x87 stack (FPSW bits 11-13) down, a pop up.
    void move_x87_top(int by) {
        uint32_t fpsw = reg(Reg::fpsw);
        uint32_t top = ((fpsw >> 11) + static_cast<uint32_t>(by)) & 7;
        set_reg(Reg::fpsw, (fpsw & ~(7u << 11)) | top << 11);
    }

    // One instruction of the host's code.
    std::string step() {
        uint32_t at = eip();
        if (byte(at) >= 0xB8 && byte(at) <= 0xBA) {  // mov eax, ecx or edx, imm32
            static constexpr Reg kByNumber[] = {Reg::eax, Reg::ecx, Reg::edx};
            set_reg(kByNumber[byte(at) - 0xB8], imm32(at + 1));
            set_reg(Reg::eip, at + 5);
            return {};
        }
        switch (byte(at)) {
        case 0xEB:  // jmp rel8
            set_reg(Reg::eip, at + 2 + static_cast<int8_t>(byte(at + 1)));
            return {};
        case 0xCD:  // int n: EIP is past it when the hook runs, as on the real CPU
            set_reg(Reg::eip, at + 2);
            for (const Hook<InterruptHook>& h : interrupts_) h.fn(h.user, byte(at + 1));
            return {};
        case 0xE3:  // jecxz rel8
            set_reg(Reg::eip, at + 2 + (reg(Reg::ecx) == 0 ? static_cast<int8_t>(byte(at + 1)) : 0));
            return {};
        case 0xDD:  // fld qword [m32] (05) or fstp qword [m32] (1D)
            if (byte(at + 1) == 0x05) {
                uint32_t from = imm32(at + 2);
                if (!read(from, &st0_, 8)) return "fld outside memory";
                move_x87_top(-1);
            } else if (byte(at + 1) == 0x1D) {
                if (!write(imm32(at + 2), &st0_, 8)) return "fstp outside memory";
                move_x87_top(+1);
            } else {
                return "unknown x87 instruction";
            }
            set_reg(Reg::eip, at + 6);
            return {};
        case 0xC3:    // ret
        case 0xC2: {  // ret imm16
            uint16_t pop = byte(at) == 0xC3 ? 0 : static_cast<uint16_t>(byte(at + 1) | byte(at + 2) << 8);
            uint32_t esp = reg(Reg::esp);
            set_reg(Reg::eip, word_at(esp));
            set_reg(Reg::esp, esp + 4 + pop);
            return {};
        }
        case 0xCF: {  // iret to an outer level: EIP, CS, EFLAGS, ESP, SS
            uint32_t esp = reg(Reg::esp);
            const Reg order[] = {Reg::eip, Reg::cs, Reg::eflags, Reg::esp, Reg::ss};
            for (int i = 0; i < 5; ++i) set_reg(order[i], word_at(esp + 4 * i));
            return {};
        }
        default:
            return "the fake does not run the byte " + std::to_string(byte(at)) + " at " + std::to_string(at);
        }
    }

    std::string label_ = "fake i386";
    std::array<uint32_t, static_cast<std::size_t>(Reg::mxcsr) + 1> regs_{};
    std::vector<Region> regions_;
    std::deque<std::vector<uint8_t>> owned_;
    std::vector<Hook<InterruptHook>> interrupts_;
    std::vector<Hook<CodeHook>> blocks_;
    std::vector<Hook<BadAccessHook>> bad_accesses_;
    uint32_t block_instructions_ = 0;
    bool refused_ = false;
    std::map<uint32_t, GuestCode> guest_code_;
    double st0_ = 0;
    bool stopped_ = false;
    int runs_ = 0;
};

}  // namespace emu_test
