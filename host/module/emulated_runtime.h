// The real 32-bit .gau under a CPU emulator (Unicorn, i386): the PE image is mapped and
// relocated, its imports call host stubs, and every callback runs with the Windows
// stdcall convention and x87 state of a Windows thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/module/module_runtime.h"

namespace host {

namespace emu {
class Cpu;
}

struct EmulatorOptions {
    // Load the image here instead of at its preferred base (forces relocation).
    std::optional<uint32_t> image_base;
    // A call that runs longer than this inside the module fails (an endless loop).
    uint64_t max_instructions_per_call = 100'000'000;
    // Count with a hook on every instruction instead of per translated block: slower, an
    // independent cross-check of the block count.
    bool count_each_instruction = false;
};

// Maps the module; does not run its library entry (call_entry(0, reason) does).
// call_entry(0, reason) calls the image's own entry point and returns 0 if it has none.
std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path);
std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path,
                                                    const EmulatorOptions& options);
// The same on a CPU the caller made (a test's scripted one) instead of Unicorn.
std::unique_ptr<ModuleRuntime> load_emulated_module(const std::string& path, const EmulatorOptions& options,
                                                    std::unique_ptr<emu::Cpu> cpu);

}  // namespace host
