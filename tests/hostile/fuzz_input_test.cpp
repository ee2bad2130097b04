// A seeded mutator over the PE loader, its resource reader, the script and panel.cfg readers and
// a panel window's loading: every mutant either parses or fails with the one error type of its
// reader (the panel.cfg reader and window: problems, one line each), under the sanitizers.
// A set number of mutants each, so that a seed tries the same ones on any machine however busy;
// HOSTILE_FUZZ_MUTANTS=N tries N each, HOSTILE_FUZZ_SEED=S starts elsewhere. What a run found
// stays below as a regression case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "host/panel/panel_cfg.h"
#include "host/inspect/pe_report.h"
#include "host/panel/panel_window.h"
#include "host/render/text_renderer.h"
#include "host/pe/pe_image.h"
#include "host/engine/script.h"

namespace hostile {
namespace {

uint64_t fuzz_mutants(uint64_t by_default) {
    const char* s = std::getenv("HOSTILE_FUZZ_MUTANTS");
    return s ? std::strtoull(s, nullptr, 0) : by_default;
}

uint64_t fuzz_seed() {
    const char* s = std::getenv("HOSTILE_FUZZ_SEED");
    // Base 0 accepts both decimal and 0x notation. With a fixed seed the sequence of mutants
    // repeats, but how far a run gets in it depends on the machine's speed.
    return s ? std::strtoull(s, nullptr, 0) : 20261214;
}

std::vector<uint8_t> module_bytes() {
    std::ifstream in(std::string(GAU_DIR) + "/Brevanolis.gau", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A mutation inside [begin, end) of `bytes`: a flipped bit, a random byte, a 32-bit value
// from a list that hits bounds, or a cut at the end.
void mutate(std::vector<uint8_t>& bytes, std::size_t begin, std::size_t end, std::mt19937_64& rng) {
    // Values at the limits of 7, 8, 15, 16, 31 and 32 bits, plus a few large sizes, where offset
    // and length sums are likely to wrap.
    static constexpr uint32_t kEdges[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
                                          0xFFFFFFFF, 0xFFFFFFF0, 0x1000, 0x10000000};
    // Leaves room for the four-byte write below: with begin 0 and end 1024, `at` is at most 1019
    // and the write ends at 1022. The sum is on the begin side because an earlier cut can leave
    // end below begin, and end - begin would then wrap to a huge unsigned number.
    if (end <= begin + 4) return;
    std::size_t at = begin + rng() % (end - begin - 4);
    switch (rng() % 5) {
        case 0: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: bytes[at] = static_cast<uint8_t>(rng()); break;
        case 2:
        case 3: {
            uint32_t v = kEdges[rng() % std::size(kEdges)];
            std::memcpy(&bytes[at], &v, 4);
            break;
        }
        case 4:
            // A cut comes in about one call of 40 (one in five, then one in eight), so most
            // mutants keep their full length and reach the later parsing steps.
            if (rng() % 8 == 0) bytes.resize(at);
            break;
    }
}

// Parses a mutant as the loader does, reads back everything parsed, and makes `info`'s
// report of it, which scans whatever the mutant calls code.
void load_mutant(const std::vector<uint8_t>& bytes) {
    try {
        host::pe::Image image = host::pe::Image::parse(bytes, "mutant.gau");
        for (uint32_t id : image.bitmap_ids()) ASSERT_TRUE(image.bitmap(id).has_value());
        (void)image.map_at(image.preferred_base());
        std::ostringstream report;
        host::inspect::print_pe_report(image, host::inspect::scan_for_sse(image), report);
    } catch (const host::HostError& e) {
        std::string what = e.what();
        ASSERT_EQ(what.find('\n'), std::string::npos);
    }
}

template <typename Body>
void for_mutants(uint64_t by_default, Body&& body) {
    const uint64_t count = fuzz_mutants(by_default);
    std::mt19937_64 rng(fuzz_seed());
    for (uint64_t i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) body(rng, i);
}

TEST(FuzzInput, PeLoaderTakesEveryMutantOrSaysWhy) {
    const std::vector<uint8_t> good = module_bytes();
    ASSERT_GT(good.size(), 4096u);
    for_mutants(2000, [&](std::mt19937_64& rng, uint64_t) {
        std::vector<uint8_t> bytes = good;
        // Mostly the headers and section table, sometimes anywhere.
        std::size_t end = rng() % 4 ? 1024 : bytes.size();
        for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) mutate(bytes, 0, std::min(end, bytes.size()), rng);
        load_mutant(bytes);
    });
}

TEST(FuzzInput, ResourceReaderTakesEveryMutantOrSaysWhy) {
    const std::vector<uint8_t> good = module_bytes();
    host::pe::Image image = host::pe::Image::parse(good, "good.gau");
    const host::pe::Section* rsrc = nullptr;
    for (const host::pe::Section& s : image.sections())
        if (s.name == ".rsrc") rsrc = &s;
    ASSERT_NE(rsrc, nullptr);
    // The directory tree and data entries sit at the start of the section.
    std::size_t begin = rsrc->raw_offset, end = rsrc->raw_offset + std::min<uint32_t>(rsrc->raw_size, 1024);
    for_mutants(2000, [&](std::mt19937_64& rng, uint64_t) {
        std::vector<uint8_t> bytes = good;
        for (int n = 1 + static_cast<int>(rng() % 8); n > 0; --n) mutate(bytes, begin, std::min(end, bytes.size()), rng);
        load_mutant(bytes);
    });
}

// `info` disassembles whatever a module calls code, in gaugehost's own process: the module's
// code with bytes changed, and bytes that are no code at all.
TEST(FuzzInput, SseScanTakesAnyCode) {
    const std::vector<uint8_t> good = module_bytes();
    host::pe::Image image = host::pe::Image::parse(good, "good.gau");
    const host::pe::Section& text = image.sections().front();
    ASSERT_TRUE(text.executable());
    std::vector<uint8_t> code(good.begin() + text.raw_offset, good.begin() + text.raw_offset + text.raw_size);
    const std::size_t found = host::inspect::scan_code(code, 0x1000).count;
    EXPECT_EQ(found, 0u);
    for_mutants(2000, [&](std::mt19937_64& rng, uint64_t i) {
        std::vector<uint8_t> bytes = code;
        if (i % 4 == 0) {
            bytes.resize(rng() % 4096);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        } else {
            for (int n = 1 + static_cast<int>(rng() % 16); n > 0; --n) mutate(bytes, 0, bytes.size(), rng);
        }
        host::inspect::SseScan scan = host::inspect::scan_code(bytes, 0x1000);
        ASSERT_LE(scan.found.size(), scan.count);
        ASSERT_LE(scan.instructions, bytes.size());
        for (const host::inspect::SseInstruction& f : scan.found) {
            ASSERT_GE(f.address, 0x1000u);
            ASSERT_LT(f.address, 0x1000u + bytes.size());
            ASSERT_FALSE(f.text.empty());
        }
    });
}

TEST(FuzzInput, ScriptReaderTakesEveryMutantOrSaysWhy) {
    static const char* kLines[] = {"set 773 1", "bcd 23 1850", "frame", "frame 3", "click 370 340",
                                   "hold 20 20", "tick 100", "advance 25", "render out.png", "# note",
                                   "set 0x305 -4.9e-324", "frame 1000", "click gauge01 400 120"};
    for_mutants(40'000, [&](std::mt19937_64& rng, uint64_t) {
        std::string script;
        for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) script += std::string(kLines[rng() % std::size(kLines)]) + "\n";
        for (int n = static_cast<int>(rng() % 4); n > 0 && !script.empty(); --n) {
            std::size_t at = rng() % script.size();
            switch (rng() % 3) {
                case 0: script[at] = static_cast<char>(rng()); break;
                case 1: script.insert(at, std::string(rng() % 3 ? 1 : 5000, static_cast<char>(rng()))); break;
                case 2: script.erase(at, 1 + rng() % 4); break;
            }
        }
        std::istringstream in(script);
        try {
            gaugehost::parse_script(in, "fuzz.txt");
        } catch (const host::InputError& e) {
            ASSERT_LT(std::string(e.what()).size(), 1024u) << "a long line is cut in its message";
        }
    });
}

// A panel.cfg of real lines after `start`, mutated.
std::string panel_mutant(std::mt19937_64& rng, const std::string& start = "") {
    static const char* kLines[] = {"[Window00]", "[Window Titles]", "Window00=Main", "size_mm=640,380",
                                   "file=back.bmp", "position=7", "visible=1", "ident=MAIN_PANEL",
                                   "gauge00=Brevanolis!Brevanolis, 4, 8", "gauge01=TESMORA!TESMORA, 428, 12, 204",
                                   "gauge02=A!B, -5, 7, 30, 40", "// comment", "; comment", "[Views]", "zoom=1",
                                   "gauge03=Avionics\\..\\Radio!Nav, 0,0,,, x", "file_1024=..\\back.bmp",
                                   "[VCockpit01]", "background_color=1,2,3", "size_mm=640",
                                   "gauge04=Xml!Gauge, 10, 10, 50", "gauge05=Avionics\\Set!G, 1, 1, , 20"};
    std::string text = start;
    for (int n = 1 + static_cast<int>(rng() % 10); n > 0; --n) text += std::string(kLines[rng() % std::size(kLines)]) + "\n";
    for (int n = static_cast<int>(rng() % 4); n > 0 && !text.empty(); --n) {
        std::size_t at = rng() % text.size();
        switch (rng() % 3) {
            case 0: text[at] = static_cast<char>(rng()); break;
            case 1: text.insert(at, std::string(rng() % 3 ? 1 : 5000, static_cast<char>(rng()))); break;
            case 2: text.erase(at, 1 + rng() % 4); break;
        }
    }
    return text;
}

TEST(FuzzInput, PanelCfgReaderTakesEveryMutantOrSaysWhyInOneLine) {
    for_mutants(40'000, [&](std::mt19937_64& rng, uint64_t) {
        std::string text = panel_mutant(rng);
        // The reader takes every text; what it cannot use is one printable line per problem.
        host::panel::PanelConfig c = host::panel::parse_panel_cfg(text, "panel.cfg");
        auto check = [&](const std::vector<host::panel::Problem>& problems) {
            for (const host::panel::Problem& p : problems) {
                std::string line = host::panel::problem_line(c.name, p);
                ASSERT_EQ(line.find('\n'), std::string::npos);
                ASSERT_LT(line.size(), 1024u) << "a long line is cut in its message";
                ASSERT_EQ(line.rfind("panel.cfg:", 0), 0u) << line;
            }
        };
        check(c.problems);
        for (const auto* list : {&c.windows, &c.virtual_cockpits})
            for (const host::panel::Window& w : *list) {
                check(w.problems);
                for (const host::panel::GaugeLine& g : w.gauges) {
                    ASSERT_EQ(g.module.find('\\'), std::string::npos) << g.module;
                    ASSERT_NE(g.module.front(), '/') << g.module;
                    ASSERT_EQ(("/" + g.module + "/").find("/../"), std::string::npos) << g.module;
                    ASSERT_EQ(g.module.find(':'), std::string::npos) << g.module;
                }
                for (const host::panel::Background& b : w.backgrounds)
                    ASSERT_EQ(("/" + b.file + "/").find("/../"), std::string::npos) << b.file;
            }
    });
}

// Each mutant's first window loaded from folders of what real aircraft hold besides modules (an
// XML gauge set, a .cab, a folder, a file that is no bitmap): every line is a gauge or a
// placeholder, every problem one printable line, and the backdrop is drawn.
TEST(FuzzInput, PanelWindowLoadsEveryMutantWithPlaceholdersAndOneLinePerProblem) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fuzz-panel-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "panel");
    std::filesystem::create_directories(dir / "gauges" / "Xml");
    std::filesystem::create_directories(dir / "gauges" / "Avionics" / "Set");
    std::ofstream(dir / "gauges" / "Xml" / "gauge.xml") << "<Gauge/>";
    std::ofstream(dir / "gauges" / "Avionics" / "Set" / "g.XML") << "<Gauge/>";
    std::ofstream(dir / "gauges" / "TESMORA.cab") << "MSCF";
    std::ofstream(dir / "panel" / "back.bmp") << "BM not really";
    const std::string cfg = (dir / "panel" / "panel.cfg").string(), gauges = (dir / "gauges").string();
    host::render::TextRenderer text;
    uint64_t with_placeholders = 0;
    for_mutants(2000, [&](std::mt19937_64& rng, uint64_t) {
        host::panel::PanelConfig c =
            host::panel::parse_panel_cfg(panel_mutant(rng, "[Window00]\nsize_mm=300,200\n"), "panel.cfg");
        if (c.windows.empty()) return;
        with_placeholders += c.windows.front().gauges.empty() ? 0 : 1;
        host::panel::PanelWindow w(c.windows.front(), cfg, gauges);
        // No module is there to load: every line is a placeholder.
        ASSERT_TRUE(w.gauges().empty());
        ASSERT_EQ(w.placeholders().size(), c.windows.front().gauges.size());
        for (const host::panel::Problem& p : w.problems()) {
            std::string line = host::panel::problem_line(c.name, p);
            ASSERT_EQ(line.find('\n'), std::string::npos) << line;
            ASSERT_LT(line.size(), 1024u) << line;
        }
        host::render::Image backdrop = w.backdrop(text);
        ASSERT_EQ(backdrop.width, w.width());
        ASSERT_EQ(backdrop.height, w.height());
    });
    std::filesystem::remove_all(dir);
    EXPECT_GT(with_placeholders, fuzz_mutants(2000) / 4) << "the mutants seldom reach a window's gauge lines";
}

}  // namespace
}  // namespace hostile
