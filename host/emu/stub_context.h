// What an import or panel stub sees of the guest while it runs: its argument words on the
// stack, memory under the module's write policy, text, and the sound sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/emu/guest_memory.h"
#include "host/stubs/stub_api.h"

namespace host::emu {

using SoundSink = std::function<void(const SoundRequest&)>;

class RunningStub final : public stubs::StubContext {
public:
    // `args_at`: guest address of argument word 0, just above the return address.
    RunningStub(GuestMemory& memory, const std::string& label, const std::string& name, uint32_t args_at,
                const SoundSink& sound_sink)
        : memory_(memory), label_(label), name_(name), args_at_(args_at), sound_sink_(sound_sink) {}

    uint32_t arg(unsigned word) override;
    void read_memory(uint32_t address, void* out, std::size_t size) override;
    void write_memory(uint32_t address, const void* in, std::size_t size) override;
    std::string read_string(uint32_t address, std::size_t limit) override {
        std::string text = memory_.read_string(address, limit, name_);
        bytes_moved_ += text.size();
        return text;
    }
    void play_sound(const SoundRequest& request) override {
        if (sound_sink_) sound_sink_(request);
    }
    const std::string& current_stub() const override { return name_; }

    // Bytes the stub read and wrote of guest memory, for its cost.
    std::size_t bytes_moved() const { return bytes_moved_; }

private:
    GuestMemory& memory_;
    const std::string& label_;  // the module, for messages
    const std::string& name_;   // "msvcrt.dll!sprintf"
    uint32_t args_at_;
    const SoundSink& sound_sink_;
    std::size_t bytes_moved_ = 0;
};

}  // namespace host::emu
