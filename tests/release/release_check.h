// Checks a built .gau against what the simulator's loader and panel system need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace release {

struct BitmapSpec {
    uint32_t id;
    int32_t width, height;
    uint16_t bits_per_pixel;
};

struct ModuleSpec {
    std::string file_name;  // the export directory's library name
    std::vector<BitmapSpec> bitmaps;
};

const ModuleSpec& radio_stack_spec();
const ModuleSpec& adf_transponder_spec();

// Every property the module breaks, one line each; empty when it passes.
// `objdump` disassembles the executable sections to look for SSE instructions.
std::vector<std::string> check_module(const std::string& path, const ModuleSpec& spec,
                                      const std::string& objdump = "i686-w64-mingw32-objdump");

// The SSE and SSE2 instructions in a disassembly listing, one line each.
std::vector<std::string> sse_instructions(const std::string& disassembly);

}  // namespace release
