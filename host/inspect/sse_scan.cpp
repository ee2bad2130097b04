#include "host/inspect/sse_scan.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "host/limits.h"

namespace host::inspect {
namespace {

// Instruction groups that need more than an i686 with x87.
constexpr unsigned kExtensionGroups[] = {
    X86_GRP_SSE1, X86_GRP_SSE2,  X86_GRP_SSE3, X86_GRP_SSSE3, X86_GRP_SSE41,  X86_GRP_SSE42, X86_GRP_SSE4A,
    X86_GRP_MMX,  X86_GRP_3DNOW, X86_GRP_AVX,  X86_GRP_AVX2,  X86_GRP_AVX512, X86_GRP_FMA,   X86_GRP_FMA4,
};

// The same by the listing's text, for what the decoder files under no group: an SSE, MMX or
// AVX register operand, and the SSE instructions that take none.
constexpr std::string_view kRegisters[] = {"%xmm", "%ymm", "%zmm", "%mm"};
constexpr std::string_view kMnemonics[] = {"sfence",     "lfence",   "mfence",      "clflush",    "movnti",
                                           "ldmxcsr",    "stmxcsr",  "prefetchnta", "prefetcht0", "prefetcht1",
                                           "prefetcht2", "maskmovq", "emms"};

bool extension_text(std::string_view mnemonic, std::string_view operands) {
    for (std::string_view r : kRegisters)
        if (operands.find(r) != std::string_view::npos) return true;
    for (std::string_view m : kMnemonics)
        if (mnemonic == m) return true;
    return mnemonic.starts_with("fisttp");
}

struct Disassembler {
    csh handle = 0;
    Disassembler() {
        if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) throw HostError("the disassembler does not start");
        cs_option(handle, CS_OPT_SYNTAX, CS_OPT_SYNTAX_ATT);
        cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    }
    ~Disassembler() { cs_close(&handle); }
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;
};

void sweep(const Disassembler& d, const uint8_t* code, std::size_t size, uint32_t address, SseScan& scan) {
    std::unique_ptr<cs_insn, void (*)(cs_insn*)> insn(cs_malloc(d.handle), [](cs_insn* i) { cs_free(i, 1); });
    if (!insn) throw HostError("the disassembler is out of memory");
    uint64_t at = address;
    while (size > 0) {
        if (!cs_disasm_iter(d.handle, &code, &size, &at, insn.get())) {
            // Bytes that decode to nothing: on by one, as a listing's "(bad)" does.
            ++code, --size, ++at;
            continue;
        }
        ++scan.instructions;
        bool extension = false;
        for (unsigned group : kExtensionGroups) extension = extension || cs_insn_group(d.handle, insn.get(), group);
        if (!extension && !extension_text(insn->mnemonic, insn->op_str)) continue;
        std::string text = std::string(insn->mnemonic) + (insn->op_str[0] ? " " : "") + insn->op_str;
        if (scan.found.size() < limits::kSseInstructionsKept)
            scan.found.push_back({static_cast<uint32_t>(insn->address), text});
        ++scan.count;
    }
}

}  // namespace

SseScan scan_code(const std::vector<uint8_t>& code, uint32_t address) {
    Disassembler d;
    SseScan scan;
    scan.code_bytes = code.size();
    sweep(d, code.data(), code.size(), address, scan);
    return scan;
}

SseScan scan_for_sse(const pe::Image& image) {
    Disassembler d;
    SseScan scan;
    const std::vector<uint8_t> mapped = image.map_at(image.preferred_base());
    for (const pe::Section& s : image.sections()) {
        if (!s.executable() || s.rva >= mapped.size()) continue;
        // What the file holds of the section; the zero fill beyond it decodes to no SSE.
        std::size_t size = std::min<std::size_t>({s.raw_size, s.virtual_size, mapped.size() - s.rva});
        scan.code_bytes += size;
        sweep(d, mapped.data() + s.rva, size, image.preferred_base() + s.rva, scan);
    }
    return scan;
}

}  // namespace host::inspect
