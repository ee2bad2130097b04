// `info --check` on copies of the real modules patched by the test: each broken property is
// named in one line of its own, and only the broken ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "host/base/hex.h"
#include "tests/hostile/hostile_support.h"

namespace hostile {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// Replaces the first `from` in the file bytes with `to`, same length.
void replace_bytes(PatchedModule& m, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    auto& bytes = m.bytes();
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end()) << from << " is not in the module";
    std::copy(to.begin(), to.end(), at);
}

fs::path scratch_dir() {
    fs::path dir = fs::temp_directory_path() / ("module-check-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

TEST(InfoCheck, TheRealModulesPassEveryCheck) {
    for (const char* name : {"Brevanolis", "TESMORA"}) {
        PatchedModule m(name);  // unpatched
        std::string path = m.write(scratch_dir() / (std::string(name) + ".gau"));
        Outcome o = run_gaugehost({"info", "--check", path});
        expect_ended_by_itself(o);
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, path + ": passes all 8 checks\n");
    }
    fs::remove_all(scratch_dir());
}

struct Breakage {
    const char* name;
    std::function<void(PatchedModule&)> apply;
    std::vector<std::string> lines;  // what each line of stderr holds after "FILE: ", in order; ENTRY the entry's address
};

std::string with_entry(std::string text, const PatchedModule& m) {
    if (auto at = text.find("ENTRY"); at != std::string::npos) text.replace(at, 5, host::hex(m.map().entry));
    return text;
}

TEST(InfoCheck, EachBrokenPropertyIsOneLineAndExitOne) {
    const Breakage cases[] = {
        {"a DLL outside the four",
         [](PatchedModule& m) { replace_bytes(m, "WINMM.DLL", "WINMX.DLL"); },
         // The host itself loads it: an import fails only when called.
         {"imports from WINMX.DLL, which is not one of KERNEL32, USER32, WINMM and msvcrt"}},
        {"SSE code in the library entry",
         [](PatchedModule& m) {
             // xorps %xmm0,%xmm0; xor %eax,%eax; inc %eax; ret $12: still returns TRUE.
             m.put(m.map().entry, {0x0F, 0x57, 0xC0, 0x33, 0xC0, 0x40, 0xC2, 0x0C, 0x00, 0x90});
         },
         {"1 SSE instruction, the first at ENTRY: xorps %xmm0, %xmm0"}},
        {"an entry that answers FALSE",
         [](PatchedModule& m) { m.put(m.map().entry, {0x33, 0xC0, 0xC2, 0x0C, 0x00}); },
         {"does not load in the host: "}},
        {"a TLS directory",
         [](PatchedModule& m) {
             std::size_t tls = 0;
             std::memcpy(&tls, m.bytes().data() + 0x3C, 4);
             tls += 24 + 96 + 9 * 8;  // PE signature and file header, optional header, data directory 9
             m.put_at_offset32(tls, 0x1000);
             m.put_at_offset32(tls + 4, 24);
         },
         {"has a TLS directory", "does not load in the host: "}},
        {"no ImportTable export",
         [](PatchedModule& m) { replace_bytes(m, "ImportTable", "ImportTablf"); },
         {"no export named ImportTable", "does not load in the host: "}},
    };
    fs::path dir = scratch_dir();
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.name);
        PatchedModule m;
        c.apply(m);
        std::string path = m.write(dir / "Brevanolis.gau");
        Outcome o = run_gaugehost({"info", "--check", path});
        expect_ended_by_itself(o);
        EXPECT_EQ(o.exit_code, 1) << o.err;
        EXPECT_EQ(o.out, "");
        std::vector<std::string> lines = lines_of(o.err);
        ASSERT_EQ(lines.size(), c.lines.size()) << o.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(path + ": " + with_entry(c.lines[i], m), 0), 0u) << lines[i];
            EXPECT_TRUE(std::all_of(lines[i].begin(), lines[i].end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
                << lines[i];
        }
    }
    fs::remove_all(dir);
}

// Without --check the report says the same and still goes on to the records where it can.
TEST(InfoCheck, TheReportListsTheSseInstructionAndTheFailedCheck) {
    PatchedModule m;
    m.put(m.map().entry, {0x0F, 0x57, 0xC0, 0x33, 0xC0, 0x40, 0xC2, 0x0C, 0x00, 0x90});
    std::string path = m.write(scratch_dir() / "Brevanolis.gau");
    Outcome o = run_gaugehost({"info", path});
    expect_ended_by_itself(o);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    for (const char* expected :
         {"1 SSE, MMX or AVX instruction\n  ENTRY  xorps %xmm0, %xmm0\n", "checks      6 of 7 passed",
          "  FAILED no SSE, MMX or AVX instruction\n", "  ok     no TLS directory\n", "element chain (31"})
        EXPECT_NE(o.out.find(with_entry(expected, m)), std::string::npos) << expected << "\n" << o.out;
    fs::remove_all(scratch_dir());
}

TEST(InfoCheck, AFileThatIsNoPeImageIsOneLine) {
    fs::path dir = scratch_dir();
    PatchedModule m;
    m.bytes().resize(300);
    std::string path = m.write(dir / "Brevanolis.gau");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "--check", path}, {"info", path}})
        expect_one_line_failure(run_gaugehost(args), 1, "Brevanolis.gau");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hostile
