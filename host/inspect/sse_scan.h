// Finds the instructions an i686 without SSE cannot run (SSE to SSE4, MMX, 3DNow!, AVX) in a
// module's executable sections, by a linear sweep as a disassembler listing makes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/pe/pe_image.h"

namespace host::inspect {

struct SseInstruction {
    uint32_t address = 0;  // at the preferred image base
    std::string text;      // AT&T syntax, "xorps %xmm0, %xmm0"
};

struct SseScan {
    std::vector<SseInstruction> found;  // the first limits::kSseInstructionsKept
    std::size_t count = 0;              // all of them
    std::size_t instructions = 0;       // decoded in all
    std::size_t code_bytes = 0;         // swept, every executable section's file data
};

SseScan scan_for_sse(const pe::Image& image);

// The same judgement on raw code at `address`, for tests and for code that is not in a file.
SseScan scan_code(const std::vector<uint8_t>& code, uint32_t address);

}  // namespace host::inspect
