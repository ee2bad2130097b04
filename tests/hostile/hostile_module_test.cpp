// Modules, files, scripts and arguments meant to hurt gaugehost: each ends with its exit code
// and one printable line, within 20 s and 1 GB, with no sanitizer report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <cstddef>

#include "frame/sim_ids.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "host/module/emulated_runtime.h"
#include "host/module/guest_records.h"
#include "host/limits.h"
#include "tests/hostile/hostile_support.h"
#include "tests/support/every_operation.h"

namespace hostile {
namespace {

namespace fs = std::filesystem;
using Mouse = frame::MouseRectT<host::Guest32>;
using String = frame::StringElementT<host::Guest32>;
using Header = frame::GaugeHeaderT<host::Guest32>;

// Runs gaugehost as a separate program on damaged input and checks its exit code, its error text
// and, in places, its memory and time. A typical test makes a scratch directory, patches bytes of
// a good module in memory, writes the result there and passes the path to run_gaugehost. Patches
// must come before the write, and the directory must outlive the run, because its destructor
// deletes the files. The helpers below find addresses and file offsets inside the module so that
// the tests need few fixed positions.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "hostile-XXXXXX").string();
        // mkdtemp creates the directory and replaces the X characters in place, so the path is
        // taken from the buffer only after the call.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~Scratch() {
        // The overload with an error code does not throw for file system errors, which matters in
        // a destructor.
        std::error_code e;
        fs::remove_all(path_, e);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string text_file(const Scratch& dir, const std::string& name, const std::string& text) {
    std::string path = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before another process opens the path.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The middle of the area, rounded down: x 10 and width 21 give 20. This keeps the click away from
// the edges.
std::string point_in(const host::MouseArea& a) {
    return std::to_string(a.x + a.width / 2) + "," + std::to_string(a.y + a.height / 2);
}

// Finds the area by its address, not by its contents, so `area` must be a reference into this
// module's own map; a copy would not be found. The third area, index 2, lies two record sizes
// after the start of the list.
uint32_t mouse_record(const PatchedModule& m, const host::MouseArea& area) {
    for (std::size_t i = 0; i < m.map().mouse.size(); ++i)
        if (&m.map().mouse[i] == &area) return m.map().mouse_list + static_cast<uint32_t>(i * sizeof(Mouse));
    ADD_FAILURE() << "not an area of the module";
    return 0;
}

const host::ElementInfo& first_string(const PatchedModule& m) {
    for (const host::ElementInfo& e : m.map().elements)
        if (e.kind == host::ElementKind::kString) return e;
    ADD_FAILURE() << "no string element";
    return m.map().elements.front();
}

// --- item 1 and 2: what the CPU library cannot take ------------------------------------

// FF D8..DF: a far call through a register, which the emulator aborts on while translating.
const std::vector<uint8_t> kFarCallEax = {0xFF, 0xD8};

TEST(HostileModule, EmulatorAbortInTheEntryIsOneLine) {
    Scratch dir;
    PatchedModule m;
    m.put(m.map().entry, kFarCallEax);
    expect_one_line_failure(run_gaugehost({"info", m.write(dir / "abort.gau")}), 1, "worker process");
}

TEST(HostileModule, EmulatorAbortUnderBenchIsOneLine) {
    Scratch dir;
    PatchedModule m;
    m.put(m.map().entry, kFarCallEax);
    // Bench reports the end of its process by signal, so the message differs from the worker's and
    // the signal is checked too.
    expect_one_line_failure(run_gaugehost({"bench", m.write(dir / "abort.gau"), "--frames", "2"}), 1,
                            "bench process was ended by signal 6 (SIGABRT)");
}

TEST(HostileModule, EmulatorAbortInAMouseHandlerIsOneLine) {
    Scratch dir;
    PatchedModule m;
    const host::MouseArea& area = m.handled_area();
    // FF DD is the same kind of far call as kFarCallEax, through another register. The entry stays
    // intact, so the module loads and the abort comes only with the click.
    m.put(static_cast<uint32_t>(area.handler), {0xFF, 0xDD});
    Outcome o = run_gaugehost({"render", m.write(dir / "abort.gau"), "-o", dir / "x.png", "--set", "773=1",
                               "--click", point_in(area)});
    expect_one_line_failure(o, 1, "worker process");
    EXPECT_NE(o.err.find("mouse handler"), std::string::npos) << o.err;
}

std::string failure_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const host::HostError& e) {
        return e.what();
    }
    return "no failure";
}

// A worker that died in one operation is gone for good: every operation after it, whichever,
// reports that end again rather than a broken connection or a fault of its own.
TEST(HostileModule, EveryOperationAfterTheWorkerDiedReportsThatEnd) {
    Scratch dir;
    PatchedModule m;
    const host::MouseArea& area = m.handled_area();
    m.put(static_cast<uint32_t>(area.handler), {0xFF, 0xDD});
    std::string file = m.write(dir / "abort.gau");
    host::worker::WorkerGaugeHost gauge("abort.gau", [file] { return host::load_emulated_module(file); });
    gauge.install();
    gauge.set_var(sim::var::supply, 1);
    ASSERT_EQ(gauge.frame().size(), gauge.elements().size());
    const std::string end = failure_of([&] { gauge.click(area.x + area.width / 2, area.y + area.height / 2); });
    ASSERT_NE(end.find("abort.gau: the module's worker process was ended by signal 6 (SIGABRT) during a mouse handler"),
              std::string::npos)
        << end;
    for (const auto& [name, operation] : testing_support::every_operation(gauge))
        EXPECT_EQ(failure_of(operation), end) << name;
}

// --- signed arithmetic on the module's own numbers ---------------------------------------

TEST(HostileModule, MouseAreaAtTheEndsOfTheIntRangeIsNoOverflow) {
    Scratch dir;
    for (uint32_t x : {0x80000000u, 0x7FFFFFFFu}) {
        PatchedModule m;
        const host::MouseArea& area = m.handled_area();
        m.put32(mouse_record(m, area) + offsetof(Mouse, x), x);
        m.put32(mouse_record(m, area) + offsetof(Mouse, width), 0x7FFFFFFF);
        std::string file = m.write(dir / "mouse.gau");
        Outcome o = run_gaugehost({"render", file, "-o", dir / "x.png", "--click", "20,85"});
        expect_ended_by_itself(o);
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << o.err;
        Outcome bench = run_gaugehost({"bench", file, "--frames", "2"});
        expect_ended_by_itself(bench);
        EXPECT_EQ(bench.exit_code, 0) << bench.err;
        EXPECT_EQ(bench.err.find("runtime error"), std::string::npos) << bench.err;
    }
}

// --- bounded cost ----------------------------------------------------------------------------

TEST(HostileModule, HugeTextBoxIsRefusedAtLoad) {
    Scratch dir;
    PatchedModule m;
    m.put32(static_cast<uint32_t>(first_string(m).address + offsetof(String, box_height)), 45000);
    expect_one_line_failure(run_gaugehost({"render", m.write(dir / "box.gau"), "-o", dir / "x.png"}), 1,
                            "text box of");
}

// Each side of a text box at the bound loads; one pixel more is refused.
TEST(HostileModule, TextBoxSidesAtTheBoundLoadAndOnePastDoNot) {
    Scratch dir;
    const int32_t n = host::limits::kTextBoxPixels;
    for (std::size_t side : {offsetof(String, box_width), offsetof(String, box_height)}) {
        for (int32_t size : {n, n + 1}) {
            SCOPED_TRACE(std::to_string(side) + " " + std::to_string(size));
            PatchedModule m;
            m.put32(static_cast<uint32_t>(first_string(m).address + side), static_cast<uint32_t>(size));
            Outcome o = run_gaugehost({"info", m.write(dir / "box.gau")});
            if (size > n) {
                expect_one_line_failure(o, 1, "(at most 4096 a side)");
            } else {
                EXPECT_EQ(o.exit_code, 0) << o.err;
                EXPECT_EQ(o.err.find("text box"), std::string::npos) << o.err;
            }
        }
    }
}

TEST(HostileModule, FilesThatAreNotModuleFiles) {
    Scratch dir;
    fs::create_directory(dir / "dir.gau");
    // This device never reaches an end, so the file type has to be checked before reading until
    // the end.
    fs::create_symlink("/dev/zero", dir / "zero.gau");
    std::string big = dir / "big.gau";
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking past the end and writing one byte gives a file of 64 MiB plus 2 bytes without
        // writing the rest. The inner block closes the stream before the runs below.
        out.seekp((64 << 20) + 1);
        out.put('\0');
    }
    expect_one_line_failure(run_gaugehost({"info", dir / "dir.gau"}), 1, "is a directory");
    expect_one_line_failure(run_gaugehost({"info", dir / "zero.gau"}), 1, "not a regular file");
    expect_one_line_failure(run_gaugehost({"info", big}), 1, "larger than");
}

TEST(HostileModule, ScriptsThatAreNotScriptFiles) {
    Scratch dir;
    std::string module = std::string(GAU_DIR) + "/Brevanolis.gau";
    expect_one_line_failure(run_gaugehost({"run", module, "/dev/zero"}), 1, "not a regular file");
    expect_one_line_failure(run_gaugehost({"run", module, "/tmp"}), 1, "is a directory");
}

// --- the module's answers ----------------------------------------------------------------------

TEST(HostileModule, GaugeNameOutsideTheModulesMemoryIsRefused) {
    Scratch dir;
    PatchedModule m;
    m.put32(m.map().gauge + offsetof(Header, name), 0x00011000);  // the host's own scratch page
    expect_one_line_failure(run_gaugehost({"info", m.write(dir / "name.gau")}), 1, "in the host's own memory");
}

struct CodeCase {
    const char* name;
    std::vector<uint8_t> code;  // at the library entry
    const char* needle;
};

// Lets the test framework print a case by its name instead of its raw bytes.
void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

class EntryCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(EntryCode, RefusedWithOneLine) {
    Scratch dir;
    PatchedModule m;
    // The entry runs during loading, so `info` is enough to execute the code.
    m.put(m.map().entry, GetParam().code);
    expect_one_line_failure(run_gaugehost({"info", m.write(dir / "entry.gau")}), 1, GetParam().needle);
}

// The module runs at user privilege: what only an operating system may do faults.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryCode,
    ::testing::Values(CodeCase{"Clts", {0x0F, 0x06}, "general protection fault"},
                      CodeCase{"MovFromCr0", {0x0F, 0x20, 0xC0}, "general protection fault"},
                      CodeCase{"MovToCr0", {0x31, 0xC0, 0x0F, 0x22, 0xC0}, "general protection fault"},
                      CodeCase{"Rdmsr", {0x0F, 0x32}, "general protection fault"},
                      CodeCase{"MovToDr7", {0x0F, 0x23, 0xF8}, "general protection fault"},
                      CodeCase{"Hlt", {0xF4}, "general protection fault"},
                      CodeCase{"Cli", {0xFA}, "general protection fault"},
                      // the port check reads an I/O bitmap from a task state the host never
                      // gives, so the fault is a read at 0
                      CodeCase{"InFromPort", {0xEC}, "read of 4 bytes at unmapped address 0x00000000"},
                      // jmp $: the instruction budget ends it
                      CodeCase{"EndlessLoop", {0xEB, 0xFE}, "instructions in one call"},
                      // xor eax, eax; ret 12: DllMain says FALSE
                      CodeCase{"EntryReturnsFalse", {0x31, 0xC0, 0xC2, 0x0C, 0x00}, "returned FALSE"},
                      // mov eax, fs:[0x18]; mov eax, [eax+4]: the stack base, as a C runtime
                      // reads it, is there; then FALSE
                      CodeCase{"ReadsTheStackBaseAtFs",
                               {0x64, 0xA1, 0x18, 0, 0, 0, 0x8B, 0x40, 0x04, 0x31, 0xC0, 0xC2, 0x0C, 0x00},
                               "returned FALSE"},
                      // mov eax, fs:[0x2c]: the static TLS array, which the host does not give
                      CodeCase{"ReadsTheTlsPointerAtFs", {0x64, 0xA1, 0x2C, 0, 0, 0},
                               "thread block field fs:[0x2c], which the host does not provide"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lowest byte first, as x86 instructions store their operands: 0x12345678 becomes 78 56 34 12.
std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(HostileModule, ImportCallsInAnEndlessLoopAreBounded) {
    Scratch dir;
    PatchedModule m;
    // again: push 0; push 0; push 0; call [PlaySoundA]; jmp again
    std::vector<uint8_t> loop = std::vector<uint8_t>{0x6A, 0x00, 0x6A, 0x00, 0x6A, 0x00, 0xFF, 0x15} +
                                le32(m.import_slot("PlaySoundA")) + std::vector<uint8_t>{0xEB, 0xF2};
    // The loop is 14 bytes: three pushes of 2, a call of 6 and a jump of 2. 0xF2 is -14, counted
    // from the end of the jump, so it returns to the first push. Each turn spends only five guest
    // instructions but a whole host call, which is why calls have a limit of their own.
    m.put(m.map().entry, loop);
    expect_one_line_failure(run_gaugehost({"info", m.write(dir / "sounds.gau")}), 1, "import calls in one call");
}

uint32_t export_address(const PatchedModule& m, const std::string& name) {
    const host::pe::Export* e = m.image().find_export(name);
    EXPECT_NE(e, nullptr) << name;
    // A missing export has already been recorded as a failure; 0 only avoids following a null
    // pointer.
    return e ? m.map().base + e->rva : 0;
}

// A mouse handler that asks lookup_var to fill a variable record at `target`.
std::vector<uint8_t> lookup_at(const PatchedModule& m, uint32_t target) {
    // This is the address of the table's field, not its content. The generated code loads the
    // pointer from there when it runs, after the host has filled it in. The code does not remove
    // the pushed target itself, so its final return works only if the called function does.
    uint32_t panel_slot = export_address(m, "ImportTable") + offsetof(frame::ImportTableRecordT<host::Guest32>, panel_functions);
    return std::vector<uint8_t>{0xA1} + le32(panel_slot) +              // mov eax, [ImportTable.panel]
           std::vector<uint8_t>{0x68} + le32(target) +                  // push target
           std::vector<uint8_t>{0xFF, 0x90, 0xA0, 0x00, 0x00, 0x00} +   // call [eax + 0xA0]
           std::vector<uint8_t>{0xC2, 0x08, 0x00};                      // ret 8
}

TEST(HostileModule, LookupVarWritesOnlyWhereTheModuleMayWrite) {
    Scratch dir;
    PatchedModule probe;
    uint32_t readonly = 0;
    // Chooses a section that may be read but neither written nor executed, and goes 16 bytes in,
    // so the address is mapped and only the missing write permission can be the reason for the
    // refusal.
    for (const host::pe::Section& s : probe.image().sections())
        if (!s.writable() && !s.executable() && s.name == ".rdata") readonly = probe.map().base + s.rva + 16;
    ASSERT_NE(readonly, 0u);
    struct Target {
        const char* what;
        uint32_t address;
        const char* needle;
    };
    for (Target t : {Target{"code", probe.map().entry, "points the host at"},
                     Target{".rdata", readonly, "points the host at"},
                     // the host reads the variable's token first, and refuses there
                     Target{"the host's return trampoline", 0x00010000, "in the host's own memory"}}) {
        // A fresh module for each target keeps the patches apart; `probe` is never changed and
        // only supplies the addresses.
        PatchedModule m;
        const host::MouseArea& area = m.handled_area();
        m.put(static_cast<uint32_t>(area.handler), lookup_at(m, t.address));
        Outcome o = run_gaugehost({"render", m.write(dir / "lookup.gau"), "-o", dir / "x.png", "--click",
                                   point_in(area)});
        SCOPED_TRACE(t.what);
        expect_one_line_failure(o, 1, t.needle);
    }
}

// Past the end it gives 0 instead of reading outside the buffer. The copy works at unaligned
// offsets and takes the bytes in the host's order, which has to be little endian.
uint32_t read32(const std::vector<uint8_t>& b, std::size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}

// File offset of the PE header and of the optional header's data directory `index`.
std::size_t pe_header(const std::vector<uint8_t>& b) { return read32(b, 0x3C); }
// 24 skips the 4-byte signature and the 20-byte file header, and 96 the fields of a 32-bit
// optional header before its directories. Each directory takes 8 bytes, so index 2, the resources,
// starts 136 bytes after the PE header.
std::size_t data_directory(const std::vector<uint8_t>& b, int index) {
    return pe_header(b) + 24 + 96 + 8 * static_cast<std::size_t>(index);
}

// The last section grows to `size` bytes of zero fill with `characteristics` added; the
// image grows with it. Returns the section's address.
uint32_t grow_last_section(PatchedModule& m, uint32_t size, uint32_t characteristics) {
    // Only the last section can grow without running into another one's addresses. Its size in the
    // file stays as it was, so the added bytes exist only in memory.
    const std::vector<host::pe::Section>& sections = m.image().sections();
    const host::pe::Section& last = sections.back();
    std::vector<uint8_t>& b = m.bytes();
    std::size_t pe = pe_header(b);
    uint16_t optional_size = 0;
    std::memcpy(&optional_size, &b[pe + 20], 2);
    // Section headers are 40 bytes each and follow the optional header, whose size is read from
    // the file. With five sections the last header starts 160 bytes into the table. Offset 8 holds
    // the size in memory and offset 36 the flags.
    std::size_t table = pe + 24 + optional_size + 40 * (sections.size() - 1);
    m.put_at_offset32(table + 8, size);
    m.put_at_offset32(table + 36, last.characteristics | characteristics);
    // The image size has to cover the grown section. Callers pass whole MiB, which keeps this sum
    // aligned to pages.
    m.put_at_offset32(pe + 24 + 56, last.rva + size);
    return m.map().base + last.rva;
}

TEST(HostileModule, HugeExecutableSectionCostsOnlyWhatRuns) {
    Scratch dir;
    PatchedModule m;
    grow_last_section(m, 60u << 20, 0x20000000u);  // executable
    Outcome o = run_gaugehost({"render", m.write(dir / "big.gau"), "-o", dir / "x.png", "--set", "773=1"});
    expect_ended_by_itself(o);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_LT(o.max_rss_kib, 1024L * 1024) << "peak resident kiB";
}

// The first bitmap's resource data entry: type RT_BITMAP, its first name, first language.
std::size_t first_bitmap_data_entry(PatchedModule& m) {
    // Goes down three levels of the resource tree: type, name, language. Offsets in the tree count
    // from its root, not from the directory that holds them.
    const std::vector<uint8_t>& b = m.bytes();
    std::size_t root = m.offset_of(m.map().base + read32(b, data_directory(b, 2)));
    auto first_child = [&](std::size_t dir, uint32_t want_id) -> std::size_t {
        // The low half counts the named entries and the high half those with a number; 0x00030001
        // gives 1 + 3 = 4. Both kinds follow the 16-byte directory header in one list of 8-byte
        // entries.
        uint32_t count = (read32(b, dir + 12) & 0xFFFF) + (read32(b, dir + 12) >> 16);
        for (uint32_t i = 0; i < count; ++i) {
            std::size_t e = dir + 16 + 8 * static_cast<std::size_t>(i);
            if (want_id != 0 && read32(b, e) != want_id) continue;
            // The top bit only marks an entry that leads to another directory, so it is masked off
            // before the offset is added.
            return root + (read32(b, e + 4) & 0x7FFFFFFFu);
        }
        ADD_FAILURE() << "no resource entry";
        return root;
    };
    return first_child(first_child(first_child(root, 2), 0), 0);
}

TEST(HostileModule, BitmapResourceOverItsCapIsRefusedAtLoad) {
    Scratch dir;
    PatchedModule m;
    // 40 MiB of zero fill inside the image, so the entry itself is in bounds and only the cap
    // stands between the host and a 33 MiB bitmap.
    uint32_t fill = grow_last_section(m, 40u << 20, 0);
    std::size_t entry = first_bitmap_data_entry(m);
    m.put_at_offset32(entry, fill - m.map().base);
    m.put_at_offset32(entry + 4, 33u << 20);
    Outcome o = run_gaugehost({"info", m.write(dir / "bitmap.gau")});
    expect_one_line_failure(o, 1, "bytes is larger than 33554432");
    // At the cap the resource is taken (and its zero bytes are no picture); a byte more is not.
    for (uint32_t size : {host::limits::kBitmapResourceBytes, host::limits::kBitmapResourceBytes + 1}) {
        m.put_at_offset32(entry + 4, size);
        Outcome edge = run_gaugehost({"info", m.write(dir / "bitmap.gau")});
        if (size > host::limits::kBitmapResourceBytes) {
            expect_one_line_failure(edge, 1, " of 33554433 bytes is larger than 33554432");
        } else {
            EXPECT_EQ(edge.err.find("larger than"), std::string::npos) << edge.err;
        }
    }
}

// Every bitmap's resource data entry: type RT_BITMAP, each name, its first language.
std::vector<std::size_t> bitmap_data_entries(PatchedModule& m) {
    const std::vector<uint8_t>& b = m.bytes();
    std::size_t root = m.offset_of(m.map().base + read32(b, data_directory(b, 2)));
    auto children = [&](std::size_t dir) {
        std::vector<std::pair<uint32_t, std::size_t>> out;
        uint32_t count = (read32(b, dir + 12) & 0xFFFF) + (read32(b, dir + 12) >> 16);
        for (uint32_t i = 0; i < count; ++i) {
            std::size_t e = dir + 16 + 8 * static_cast<std::size_t>(i);
            out.emplace_back(read32(b, e), root + (read32(b, e + 4) & 0x7FFFFFFFu));
        }
        return out;
    };
    std::vector<std::size_t> entries;
    for (auto [type, names] : children(root)) {
        if (type != 2) continue;
        for (auto [name, languages] : children(names)) entries.push_back(children(languages).at(0).second);
    }
    return entries;
}

// A 32 MiB 8-bit bitmap of `side` x `side` pixels: its header closes the last section's file
// data, its palette and pixels are the section's zero fill. Returns its address.
uint32_t huge_bitmap(PatchedModule& m, int32_t side) {
    std::vector<uint8_t>& b = m.bytes();
    const host::pe::Section& last = m.image().sections().back();
    std::size_t pe = pe_header(b);
    uint16_t optional_size = 0;
    std::memcpy(&optional_size, &b[pe + 20], 2);
    std::size_t table = pe + 24 + optional_size + 40 * (m.image().sections().size() - 1);
    uint32_t raw_size = read32(b, table + 16), raw_at = read32(b, table + 20);
    EXPECT_EQ(raw_at + raw_size, b.size()) << "the last section ends the file";
    constexpr uint32_t kBlock = 512;  // one more block of file data, a file alignment's worth
    b.resize(b.size() + kBlock, 0);
    m.put_at_offset32(table + 16, raw_size + kBlock);
    std::size_t header = b.size() - 40;
    const uint32_t words[] = {40, static_cast<uint32_t>(side), static_cast<uint32_t>(side), 1u | 8u << 16};
    std::memcpy(&b[header], words, sizeof words);  // size, width, height, planes and depth
    uint32_t dib = last.rva + raw_size + kBlock - 40;
    grow_last_section(m, dib - last.rva + 40 + 1024 + static_cast<uint32_t>(side * side) + kBlock, 0);
    return m.map().base + dib;
}

// Each id's picture is kept decoded for the next frame; a module whose every bitmap is as
// large as a resource may be must not make the host process hold them all.
TEST(HostileModule, HugeBitmapsUnderEveryIdStayWithinTheDecodedBudget) {
    Scratch dir;
    PatchedModule m("TESMORA");
    constexpr int32_t kSide = 5700;  // 32.5 MB of pixels, 97 MB decoded
    uint32_t bitmap = huge_bitmap(m, kSide);
    std::vector<std::size_t> entries = bitmap_data_entries(m);
    ASSERT_GE(entries.size(), 10u) << "every image of every element";
    for (std::size_t entry : entries) {
        m.put_at_offset32(entry, bitmap - m.map().base);
        m.put_at_offset32(entry + 4, 40 + 1024 + kSide * kSide);
    }
    // What the module costs beyond the same render of the module as built, measured first (a
    // child's peak counts toward every later one): the binary itself, far larger under the
    // sanitizers, is not the module's doing.
    Outcome plain =
        run_gaugehost({"render", PatchedModule("TESMORA").write(dir / "plain.gau"), "-o", dir / "y.png", "--set", "773=1"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    Outcome o = run_gaugehost({"render", m.write(dir / "huge.gau"), "-o", dir / "x.png", "--set", "773=1"});
    expect_one_line_failure(o, 1, "would take the decoded bitmaps past the host's 256 MiB");
    EXPECT_NE(o.err.find("huge.gau: bitmap 0x"), std::string::npos) << "names the module: " << o.err;
    // The budget (256 MiB), one picture being decoded (97 MB) and the worker's share, where
    // every bitmap kept would be 1.2 GB.
    EXPECT_LT(o.max_rss_kib - plain.max_rss_kib, 544L * 1024)
        << "peak resident kiB beyond the plain render: the budget, the picture and the worker";
}

using Linkage = frame::LinkageRecordT<host::Guest32>;
using ElementHeader = frame::ElementHeaderT<host::Guest32>;

struct RecordFault {
    const char* name;
    void (*patch)(PatchedModule&);
    const char* needle;
};

void PrintTo(const RecordFault& c, std::ostream* out) { *out << c.name; }

class RecordFaults : public ::testing::TestWithParam<RecordFault> {};

// With several modules loaded, a line that does not name its module names no culprit.
TEST_P(RecordFaults, NameTheirModule) {
    Scratch dir;
    PatchedModule bad;
    GetParam().patch(bad);
    std::string good = std::string(GAU_DIR) + "/TESMORA.gau";
    std::string script = text_file(dir, "s.txt", "frame\n");
    Outcome o = run_gaugehost({"run", good, bad.write(dir / "faulty.gau"), script});
    expect_one_line_failure(o, 1, std::string("faulty.gau: ") + GetParam().needle);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordFaults,
    ::testing::Values(
        RecordFault{"NoGaugeHeader",
                    [](PatchedModule& m) {
                        m.put32(m.map().base + m.image().export_rva("Linkage") + offsetof(Linkage, gauge), 0);
                    },
                    "Linkage names no gauge header"},
        RecordFault{"ElementTreeCycle",
                    [](PatchedModule& m) {
                        // The root's first child becomes the root itself.
                        uint32_t root = static_cast<uint32_t>(m.map().elements.front().address);
                        uint32_t children = 0;
                        std::memcpy(&children, &m.bytes()[m.offset_of(root + offsetof(ElementHeader, children))], 4);
                        m.put32(children, root);
                    },
                    "the element tree holds a cycle"},
        RecordFault{"UnterminatedGaugeName",
                    [](PatchedModule& m) {
                        uint32_t name = 0;
                        std::memcpy(&name, &m.bytes()[m.offset_of(m.map().gauge + offsetof(Header, name))], 4);
                        m.put(name, std::vector<uint8_t>(300, 'A'));
                    },
                    "text at 0x"}),
    [](const ::testing::TestParamInfo<RecordFault>& info) { return std::string(info.param.name); });

TEST(HostileModule, ImportTableInReadOnlyMemoryIsRefused) {
    Scratch dir;
    PatchedModule m;
    uint32_t readonly = 0;
    for (const host::pe::Section& s : m.image().sections())
        if (!s.writable() && !s.executable() && s.name == ".rdata") readonly = s.rva + 16;
    ASSERT_NE(readonly, 0u);
    // Repoint the export address table's slot of ImportTable: the host's table pointer would
    // land in memory the module itself could not write.
    std::vector<uint8_t>& b = m.bytes();
    // In the export directory, offset 0x14 holds the number of functions and 0x1C the address of
    // their table. The table's entries are relative to the base, which is why `readonly` is
    // computed without it here.
    std::size_t exports = m.offset_of(m.map().base + read32(b, data_directory(b, 0)));
    std::size_t functions = m.offset_of(m.map().base + read32(b, exports + 0x1C));
    uint32_t count = read32(b, exports + 0x14);
    uint32_t import_table = m.image().export_rva("ImportTable");
    bool patched = false;
    for (uint32_t i = 0; i < count; ++i)
        if (read32(b, functions + 4 * i) == import_table) {
            m.put_at_offset32(functions + 4 * i, readonly);
            patched = true;
        }
    // Stops if no slot matched, since the file would then be unchanged and its run would say
    // nothing about read-only memory.
    ASSERT_TRUE(patched);
    expect_one_line_failure(run_gaugehost({"info", m.write(dir / "readonly.gau")}), 1, "points the host at");
}

// --- messages ------------------------------------------------------------------------------------

struct MessageCase {
    const char* name;
    // An owned string and not a pointer as in CodeCase, because two of the scripts are built at
    // run time.
    std::string script;
    std::string needle;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class ScriptMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ScriptMessages, OnePrintableShortLine) {
    Scratch dir;
    std::string script = text_file(dir, "s.txt", GetParam().script);
    Outcome o = run_gaugehost({"run", std::string(GAU_DIR) + "/Brevanolis.gau", script});
    // Exit code 2 stands for wrong input from the user, such as a script line or an argument; the
    // module failures above end with 1.
    expect_one_line_failure(o, 2, GetParam().needle);
    EXPECT_LT(o.err.size(), 400u);
}

// The first case would clear a terminal if its bytes were printed as they are, so they must appear
// as escapes. The byte counts are those of the whole token: 1 << 20 is 1048576, and the added x
// makes 1048577. 1001 is the first frame count above the range.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptMessages,
    ::testing::Values(MessageCase{"ControlBytes", "fr\x1b[2J\x07\x85me\n", "fr\\x1b[2J\\x07\\x85me"},
                      MessageCase{"LongToken", "set 773 " + std::string(1 << 20, '7') + "x\n", "...(1048577 bytes)"},
                      MessageCase{"LongVerb", std::string(1 << 20, 'v') + "\n", "...(1048576 bytes)"},
                      MessageCase{"TooManyFrames", "frame 1001\n", "1 to 1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileMessages, SubnormalValueIsANumber) {
    Scratch dir;
    Outcome o = run_gaugehost({"render", std::string(GAU_DIR) + "/Brevanolis.gau", "-o", dir / "x.png", "--set",
                               "773=4.9e-324"});
    expect_ended_by_itself(o);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    expect_one_line_failure(run_gaugehost({"render", std::string(GAU_DIR) + "/Brevanolis.gau", "-o",
                                           dir / "x.png", "--set", "773=1e999"}),
                            2, "range of a double");
}

// 0x1234 and 4660 are the same id, so the message has to keep the user's spelling and not format
// the number again.
TEST(HostileMessages, BitmapIdAsTyped) {
    Scratch dir;
    std::string module = std::string(GAU_DIR) + "/Brevanolis.gau";
    expect_one_line_failure(run_gaugehost({"bitmap", module, "0x1234", "-o", dir / "x.png"}), 1, "no bitmap 0x1234");
    expect_one_line_failure(run_gaugehost({"bitmap", module, "4660", "-o", dir / "x.png"}), 1, "no bitmap 4660");
}

// The click lies outside the gauge and the output directory does not exist. The run has to end
// with the file error as its one line, with no warning about the click beside it.
TEST(HostileMessages, WarningBeforeAnErrorLeavesOnlyTheError) {
    Outcome o = run_gaugehost({"render", std::string(GAU_DIR) + "/Brevanolis.gau", "-o", "/nonexistent/dir/x.png",
                               "--click", "-5,-5"});
    expect_one_line_failure(o, 1, "x.png");
}

}  // namespace
}  // namespace hostile
