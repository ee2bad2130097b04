// The release check passes on the built modules, and names the property a broken copy breaks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/module/module_runtime.h"
#include "host/inspect/sse_scan.h"
#include "host/limits.h"
#include "tests/release/release_check.h"

namespace {

namespace fs = std::filesystem;

std::string gau(const std::string& name) { return std::string(GAU_DIR) + "/" + name; }

// Every line gets its own newline, so a module that passes joins to "". Comparing against ""
// rather than testing for an empty list makes a failure print all the problems.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(ReleaseCheck, BothModulesPass) {
    EXPECT_EQ(join(release::check_module(gau("Brevanolis.gau"), release::radio_stack_spec())), "");
    EXPECT_EQ(join(release::check_module(gau("TESMORA.gau"), release::adf_transponder_spec())), "");
}

TEST(ReleaseCheck, ModulesAreCheckedAgainstTheirOwnBitmapList) {
    // The radio stack's resources do not satisfy the ADF/transponder list.
    auto problems = release::check_module(gau("Brevanolis.gau"), release::adf_transponder_spec());
    // One call has to report all three: the wrong library name, a bitmap the list wants and the
    // module lacks, and one the module has and the list does not. So check_module must go on after
    // its first finding.
    EXPECT_NE(join(problems).find("export directory names 'Brevanolis.gau'"), std::string::npos);
    EXPECT_NE(join(problems).find("bitmap 0x1600 is missing"), std::string::npos);
    EXPECT_NE(join(problems).find("unexpected bitmap 0x3000"), std::string::npos);
}

// A file that cannot be opened yields an empty vector, not an error, so callers that index into
// the bytes have to check for that first.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the first occurrence of `from` with `to` (same length); fails the test if absent.
bool patch(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to,
           std::ptrdiff_t offset_in_match = 0) {
    // `from` may be longer than `to`: its extra bytes only pin down the place. Just `to.size()`
    // bytes are overwritten, starting `offset_in_match` bytes into the match, so the file keeps
    // its length and no later offset moves.
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (at == bytes.end()) return false;
    std::copy(to.begin(), to.end(), at + offset_in_match);
    return true;
}

// The terminating zero is left out, so a pattern matches on its characters alone, whatever byte
// follows them.
std::vector<uint8_t> text(const char* s) { return {s, s + std::strlen(s)}; }

// Copies instead of casting the pointer, because the offset need not be aligned. There is no
// bounds check: four bytes must exist at `offset`.
uint32_t u32_at(const std::vector<uint8_t>& b, std::size_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// `apply` damages the bytes in place and returns false when its pattern was not found. `expected`
// is only a part of the text the check must produce.
struct Breakage {
    const char* name;
    std::function<bool(std::vector<uint8_t>&)> apply;
    const char* expected;
};

TEST(ReleaseCheck, EachBrokenPropertyIsNamed) {
    // The patterns include neighbouring fields to be specific. In "ordinal base" the three words
    // are the export directory's base 1 and its two counts of 2; base 2 moves each ordinal up by
    // one. In "version" the match starts at the fixed version block's signature, and byte 10 is
    // the low byte of the major number. In "bitmap size" the words are header size 40, width 0x1A2
    // = 418 and height 0x16E = 366; writing 0x6D at byte 8 makes the height 365.
    const Breakage cases[] = {
        {"library name", [](auto& b) { return patch(b, text("Brevanolis.gau"), text("Brevanolix.gau")); },
         "export directory names 'Brevanolix.gau'"},
        {"ordinal base", [](auto& b) { return patch(b, {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}, {2}); },
         "Linkage has ordinal 2, not 1"},
        {"export name", [](auto& b) { return patch(b, text("ImportTable"), text("ImportTablf")); },
         "no export named ImportTable"},
        {"version", [](auto& b) { return patch(b, {0xBD, 0x04, 0xEF, 0xFE}, {2}, 10); }, "file version is not 1.0"},
        {"foreign import", [](auto& b) { return patch(b, text("WINMM.DLL"), text("WINMX.DLL")); },
         "imports from WINMX.DLL"},
        {"tls",
         [](auto& b) {
             // The word at 0x3C locates the PE header. 24 bytes skip the signature and file
             // header, 96 skip the 32-bit optional header up to its data directories, and entry 9
             // of 8 bytes each is the TLS one.
             std::size_t tls = u32_at(b, 0x3C) + 24 + 96 + 9 * 8;
             uint32_t entry[2] = {0x1000, 24};
             std::memcpy(b.data() + tls, entry, sizeof entry);
             return true;
         },
         "has a TLS directory"},
        {"bitmap size", [](auto& b) { return patch(b, {40, 0, 0, 0, 0xA2, 1, 0, 0, 0x6E, 1, 0, 0}, {0x6D}, 8); },
         "bitmap 0x3000 is 418x365x8, not 418x366x8"},
        {"timestamp",
         [](auto& b) {
             uint32_t stamp = 0x6A000000;
             // The timestamp lies 8 bytes into the PE header, after the 4-byte signature, the
             // machine and the section count.
             std::memcpy(b.data() + u32_at(b, 0x3C) + 8, &stamp, 4);
             return true;
         },
         "PE timestamp is 0x6A000000, not 0"},
        {"checksum",
         [](auto& b) {
             // The checksum is 64 bytes into the optional header. Flipping one bit guarantees a
             // different value, whatever was stored.
             b[u32_at(b, 0x3C) + 24 + 64] ^= 1;
             return true;
         },
         "PE checksum is"},
        {"sse",
         [](auto& b) {
             // The library entry: mov eax, 1; ret 12. An SSE instruction goes in front of it.
             return patch(b, {0xB8, 1, 0, 0, 0, 0xC2, 0x0C, 0}, {0x0F, 0x57, 0xC0, 0xC2, 0x0C, 0});
         },
         "1 SSE instruction, the first at 0x"},
    };
    const std::vector<uint8_t> original = read_file(gau("Brevanolis.gau"));
    // The lambdas that use u32_at read at fixed offsets, so an unreadable module must stop the
    // test here.
    ASSERT_FALSE(original.empty());
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("release-check-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the intact bytes, so damage never adds up from one case to the
        // next.
        std::vector<uint8_t> bytes = original;
        ASSERT_TRUE(c.apply(bytes)) << "the pattern to break is not in the module";
        fs::path path = dir / "Brevanolis.gau";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // check_module opens the file. Opening it also truncates what the previous case left.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        std::string problems;
        // Damage may be reported as a line in the result or as a HostError, and either text is
        // accepted.
        try {
            problems = join(release::check_module(path.string(), release::radio_stack_spec()));
        } catch (const host::HostError& error) {
            problems = error.what();
        }
        // A substring is enough, since one change can break more than one property.
        EXPECT_NE(problems.find(c.expected), std::string::npos) << problems;
    }
    fs::remove_all(dir);
}

TEST(ReleaseCheck, MalformedModulesFailWithOneLine) {
    const std::vector<uint8_t> original = read_file(gau("TESMORA.gau"));
    fs::path dir = fs::temp_directory_path() / ("release-bad-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // 40 bytes end before offset 0x3C, where the position of the PE header is stored.
    const std::pair<const char*, std::size_t> truncations[] = {{"empty", 0}, {"dos header", 40}, {"headers", 300}};
    for (auto [name, size] : truncations) {
        fs::path path = dir / "TESMORA.gau";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(original.data()),
                                                     static_cast<std::streamsize>(size));
        try {
            release::check_module(path.string(), release::adf_transponder_spec());
            // Merely returning is a failure, even with a list of problems: a truncated module has
            // to throw.
            ADD_FAILURE() << name << ": a truncated module passed";
        } catch (const host::HostError& error) {
            std::string what = error.what();
            EXPECT_FALSE(what.empty()) << name;
            EXPECT_EQ(what.find('\n'), std::string::npos) << name;
        }
    }
    fs::remove_all(dir);
}

// The scan sees what the i686 without SSE lacks, whatever group the decoder files it under,
// and passes the x87 and integer code our modules are made of.
TEST(SseScan, FindsSseMmxAndAvxButNotX87OrIntegerCode) {
    struct Case {
        const char* text;
        std::vector<uint8_t> code;
        bool sse;
    };
    // Some pairs differ very little: fisttpl and fistpl share opcode 0xDB and differ only in the
    // ModRM byte, and cmovne starts with 0x0F just as xorps does. Neither the first byte nor the
    // prefix can decide.
    const Case cases[] = {
        {"movss %xmm0,(%esp)", {0xF3, 0x0F, 0x11, 0x04, 0x24}, true},
        {"cvttsd2si %xmm1,%eax", {0xF2, 0x0F, 0x2C, 0xC1}, true},
        {"xorps %xmm0,%xmm0", {0x0F, 0x57, 0xC0}, true},
        {"mfence", {0x0F, 0xAE, 0xF0}, true},
        {"sfence", {0x0F, 0xAE, 0xF8}, true},
        {"ldmxcsr (%eax)", {0x0F, 0xAE, 0x10}, true},
        {"prefetchnta (%eax)", {0x0F, 0x18, 0x00}, true},
        {"fisttpl (%eax)", {0xDB, 0x08}, true},
        {"paddd %mm1,%mm0", {0x0F, 0xFE, 0xC1}, true},
        {"emms", {0x0F, 0x77}, true},
        {"vaddps %ymm1,%ymm0,%ymm0", {0xC5, 0xFC, 0x58, 0xC1}, true},
        {"fistpl (%eax)", {0xDB, 0x18}, false},
        {"fstps -0xc(%ebp)", {0xD9, 0x5D, 0xF4}, false},
        {"fld1", {0xD9, 0xE8}, false},
        {"cmovne %eax,%edx", {0x0F, 0x45, 0xD0}, false},
        {"call *0x6fd87080", {0xFF, 0x15, 0x80, 0x70, 0xD8, 0x6F}, false},
        {"ret $12", {0xC2, 0x0C, 0x00}, false},
    };
    for (const Case& c : cases) {
        host::inspect::SseScan scan = host::inspect::scan_code(c.code, 0x401000);
        EXPECT_EQ(scan.count, c.sse ? 1u : 0u) << c.text;
        // Without this, bytes the decoder gave up on would count zero SSE instructions and satisfy
        // the negative cases.
        EXPECT_EQ(scan.instructions, 1u) << c.text << ": decoded as one instruction";
    }
}

TEST(SseScan, NamesTheAddressAndCountsBeyondWhatItKeeps) {
    // fld1; xorps %xmm0,%xmm0; ret
    host::inspect::SseScan one = host::inspect::scan_code({0xD9, 0xE8, 0x0F, 0x57, 0xC0, 0xC3}, 0x6fd81000);
    ASSERT_EQ(one.found.size(), 1u);
    // fld1 takes two bytes, so xorps starts at 0x6fd81000 + 2.
    EXPECT_EQ(one.found[0].address, 0x6fd81002u);
    EXPECT_EQ(one.found[0].text, "xorps %xmm0, %xmm0");
    EXPECT_EQ(one.instructions, 3u);

    std::vector<uint8_t> many;
    for (std::size_t i = 0; i < host::limits::kSseInstructionsKept + 5; ++i) many.insert(many.end(), {0x0F, 0x57, 0xC0});
    host::inspect::SseScan all = host::inspect::scan_code(many, 0x1000);
    // `count` goes on past the cap while `found` stops at it, so the reported total stays right
    // when the list is cut.
    EXPECT_EQ(all.count, host::limits::kSseInstructionsKept + 5);
    EXPECT_EQ(all.found.size(), host::limits::kSseInstructionsKept);
}

}  // namespace
