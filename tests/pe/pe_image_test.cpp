// The PE loader on real fixture DLLs and on damaged copies of them: every damage is one
// HostError line, never a crash (the tests run under ASan and UBSan).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <set>

#include "host/limits.h"
#include "host/stubs/stub_api.h"
#include "tests/support/emulator_fixture.h"

namespace {

using host::pe::Image;
using emu_test::host_error;

std::vector<uint8_t> basic_bytes() { return emu_test::read_file(emu_test::fixture_path("basic")); }

// The casts come before the shifts because a uint8_t is promoted to int, where a byte of 0x80 or
// more shifted by 24 would reach the sign bit.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
void set16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void set32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    set16(b, at, static_cast<uint16_t>(v));
    set16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Offsets of the headers in a file, read independently of the loader.
struct Layout {
    std::size_t nt, file_header, optional, sections;
    explicit Layout(const std::vector<uint8_t>& b) {
        // Offset 0x3C of the DOS header holds the file offset of the NT headers, a 4-byte
        // signature and then the 20-byte file header. With nt at 0x80 the file header is at 0x84
        // and the optional header at 0x98.
        nt = le32(b, 0x3C);
        file_header = nt + 4;
        optional = file_header + 20;
        // The section table starts right after the optional header, whose size is not fixed but
        // given at offset 16 of the file header.
        sections = optional + (b.at(file_header + 16) | b.at(file_header + 17) << 8);
    }
    // The data directories follow the 96 fixed bytes of a PE32 optional header, each an RVA and a
    // size of 4 bytes. Directory 2, the resources, is at optional + 112.
    std::size_t directory(unsigned index) const { return optional + 96 + 8 * index; }
    // A section header takes 40 bytes. The code here uses its virtual size at +8, RVA at +12, raw
    // size at +16 and file pointer at +20.
    std::size_t section(unsigned index) const { return sections + 40 * index; }
};

// RVA -> file offset through the section table.
std::size_t file_offset(const std::vector<uint8_t>& b, uint32_t rva) {
    Layout l(b);
    unsigned count = b.at(l.file_header + 2) | b.at(l.file_header + 3) << 8;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t va = le32(b, l.section(i) + 12), raw = le32(b, l.section(i) + 16), ptr = le32(b, l.section(i) + 20);
        // The raw size bounds the match, not the virtual size, because the zero-filled tail of a
        // section has no bytes in the file. With va 0x1000, raw 0x200 and ptr 0x400, RVA 0x1010
        // gives 0x410, while 0x1200 does not match.
        if (rva >= va && rva < va + raw) return ptr + (rva - va);
    }
    throw std::logic_error("rva not in the file");
}

TEST(PeImage, ReadsHeadersAndSections) {
    Image image = Image::parse(basic_bytes(), "basic.dll");
    EXPECT_EQ(image.machine(), host::pe::kMachineI386);
    EXPECT_NE(image.characteristics() & 0x2000, 0);
    EXPECT_FALSE(image.has_tls());
    EXPECT_TRUE(image.relocatable());
    const host::pe::Section* text = image.section_at(image.entry_rva());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->name, ".text");
    std::set<std::string> seen;
    for (const auto& s : image.sections()) {
        seen.insert(s.name);
        if (s.name == ".text") {
            EXPECT_TRUE(s.executable() && !s.writable());
        } else if (s.name == ".rdata") {
            EXPECT_TRUE(!s.executable() && !s.writable());
        } else if (s.name == ".data") {
            EXPECT_TRUE(!s.executable() && s.writable());
        } else if (s.name == ".bss") {
            EXPECT_TRUE(s.writable() && s.raw_size == 0 && s.virtual_size > 0);
        }
        EXPECT_EQ(s.rva % image.section_alignment(), 0u);
        EXPECT_LE(s.rva + s.mapped_size, image.size_of_image());
    }
    // The chain above passes over a name it does not know and cannot notice one that is absent, so
    // the required names are checked here.
    for (const char* name : {".text", ".data", ".rdata", ".bss", ".edata", ".rsrc", ".reloc"})
        EXPECT_TRUE(seen.count(name)) << name;
}

TEST(PeImage, ExportsByNameAndOrdinal) {
    Image image = Image::parse(basic_bytes(), "basic.dll");
    EXPECT_EQ(image.export_dll_name(), "basic.dll");
    std::set<std::string> names;
    for (const auto& e : image.exports()) {
        names.insert(e.name);
        // Addresses are compared, so both lookups must return the very element of exports(), not
        // an equal copy.
        EXPECT_EQ(image.find_export(e.ordinal), &e);
        EXPECT_EQ(image.find_export(e.name), &e);
        EXPECT_EQ(image.export_rva(e.ordinal), e.rva);
        EXPECT_TRUE(e.forwarder.empty());
    }
    for (const char* name : {"mouse_probe", "entry_calls", "constant_word", "element_arith", "hook_forever"})
        EXPECT_TRUE(names.count(name)) << name;
    EXPECT_EQ(image.find_export("entry"), nullptr);  // the entry is not exported
    EXPECT_EQ(host_error([&] { image.export_rva("Nope"); }), "basic.dll: no export named Nope");
}

TEST(PeImage, ImportsByDllAndName) {
    Image image = Image::load_file(emu_test::fixture_path("imports"));
    std::set<std::string> imports;
    for (const auto& imp : image.imports()) {
        imports.insert(imp.display());
        EXPECT_FALSE(imp.ordinal.has_value());
        EXPECT_NE(image.section_at(imp.iat_rva), nullptr);
    }
    std::set<std::string> expected = {"msvcrt.dll!_snprintf", "msvcrt.dll!_vsnprintf", "msvcrt.dll!sprintf",
                                      "msvcrt.dll!atof",      "msvcrt.dll!memcpy",     "msvcrt.dll!memset",
                                      "USER32.dll!wsprintfA", "WINMM.DLL!PlaySoundA",
                                      "KERNEL32.dll!DisableThreadLibraryCalls", "KERNEL32.dll!GetTickCount"};
    EXPECT_EQ(imports, expected);
}

TEST(PeImage, RelocationChangesExactlyTheFixups) {
    Image image = Image::parse(basic_bytes(), "basic.dll");
    ASSERT_FALSE(image.relocations().empty());
    std::vector<uint8_t> home = image.map_at(image.preferred_base());
    // The low 16 bits are zero, so the lower two bytes of a moved address stay as they were and
    // only its upper half differs.
    const uint32_t delta = 0x01230000;
    std::vector<uint8_t> moved = image.map_at(image.preferred_base() + delta);
    ASSERT_EQ(home.size(), moved.size());
    std::vector<bool> fixup(home.size(), false);
    for (uint32_t rva : image.relocations()) {
        uint32_t a, b;
        // map_at lays the image out by RVA, so a fixup's RVA is its index in both vectors. memcpy
        // is used because a fixup need not be aligned to 4 bytes.
        std::memcpy(&a, home.data() + rva, 4);
        std::memcpy(&b, moved.data() + rva, 4);
        EXPECT_EQ(b - a, delta) << std::hex << rva;
        for (int i = 0; i < 4; ++i) fixup[rva + i] = true;
    }
    for (std::size_t i = 0; i < home.size(); ++i)
        if (!fixup[i]) {
            ASSERT_EQ(home[i], moved[i]) << "byte " << i << " changed but is no fixup";
        }
    // data_pointer holds the address of entry_calls
    uint32_t pointer;
    std::memcpy(&pointer, moved.data() + image.export_rva("data_pointer"), 4);
    EXPECT_EQ(pointer, image.preferred_base() + delta + image.export_rva("entry_calls"));
}

TEST(PeImage, ImageWithoutRelocationsCannotMove) {
    std::vector<uint8_t> bytes = basic_bytes();
    Layout l(bytes);
    // Bit 0 of the characteristics, at offset 18, says that relocations were stripped. The
    // relocation directory itself stays in the file, so the flag alone must make the image
    // immovable.
    set16(bytes, l.file_header + 18, static_cast<uint16_t>(bytes[l.file_header + 18] | bytes[l.file_header + 19] << 8 | 1));
    Image image = Image::parse(bytes, "basic.dll");
    EXPECT_FALSE(image.relocatable());
    EXPECT_NE(host_error([&] { image.map_at(image.preferred_base() + 0x10000); }).find("has no relocations"),
              std::string::npos);
}

TEST(PeImage, BitmapsAndVersionFromResources) {
    Image image = Image::parse(basic_bytes(), "basic.dll");
    ASSERT_EQ(image.bitmap_ids(), (std::vector<uint32_t>{0x1500, 0x1501}));
    struct Row {
        uint32_t id;
        const char* file;
    };
    for (Row row : {Row{0x1500, "pattern_a.bmp"}, Row{0x1501, "pattern_b.bmp"}}) {
        std::vector<uint8_t> bmp = emu_test::read_file(std::string(EMULATOR_FIXTURE_SOURCE_DIR) + "/" + row.file);
        std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());  // without BITMAPFILEHEADER
        ASSERT_TRUE(image.bitmap(row.id).has_value());
        EXPECT_EQ(*image.bitmap(row.id), dib) << row.file;
    }
    ASSERT_TRUE(image.version().has_value());
    const uint16_t file[4] = {1, 2, 3, 4}, product[4] = {5, 6, 7, 8};
    EXPECT_TRUE(std::equal(file, file + 4, image.version()->file));
    EXPECT_TRUE(std::equal(product, product + 4, image.version()->product));

    auto rt = emu_test::load("basic");
    EXPECT_EQ(rt->bitmap_ids(), (std::vector<uint32_t>{0x1500, 0x1501}));
    ASSERT_TRUE(rt->bitmap(0x1501).has_value());
    EXPECT_EQ(rt->bitmap(0x1501)->dib, *image.bitmap(0x1501));
    EXPECT_EQ(rt->bitmap(0x1501)->id, 0x1501u);
    EXPECT_FALSE(rt->bitmap(0x1502).has_value());
}

// The resource tree's entries: (name field, file offset of its target) of the directory at
// `dir` (a file offset), targets turned from tree offsets into file offsets.
std::vector<std::pair<std::size_t, std::size_t>> resource_entries(const std::vector<uint8_t>& b, std::size_t dir) {
    // Offsets inside the tree count from its root, whichever directory holds the entry, so the
    // root is needed even when dir is a lower level.
    std::size_t root = file_offset(b, le32(b, Layout(b).directory(2)));
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // Named entries (count at +12) and numbered ones (count at +14) share one array after the
    // 16-byte header, so the sum covers both.
    unsigned count = (b.at(dir + 12) | b.at(dir + 13) << 8) + (b.at(dir + 14) | b.at(dir + 15) << 8);
    // The high bit of a target marks a subdirectory and is not part of the offset: 0x80000018
    // becomes root + 0x18. The mask drops that mark, so the caller has to know by level whether a
    // target is a directory or a data entry.
    for (unsigned i = 0; i < count; ++i) out.emplace_back(dir + 16 + 8 * i, root + (le32(b, dir + 20 + 8 * i) & 0x7FFFFFFFu));
    return out;
}

// The name entry of bitmap `id`, or of the bitmap type itself for id 0.
std::size_t bitmap_entry(const std::vector<uint8_t>& b, uint32_t id) {
    std::size_t root = file_offset(b, le32(b, Layout(b).directory(2)));
    for (auto [type, names] : resource_entries(b, root)) {
        // Type 2 is the bitmap type. The whole field is compared, so a type whose high bit marks a
        // name does not match.
        if (le32(b, type) != 2) continue;
        if (id == 0) return type;
        for (auto [name, languages] : resource_entries(b, names))
            if (le32(b, name) == id) return name;
    }
    throw std::logic_error("no such bitmap entry");
}

// Only numbered bitmaps under the numbered bitmap type count: a name (its high bit set) at
// either level is another resource, whatever number its name's offset makes.
TEST(PeImage, OnlyNumberedBitmapsOfTheNumberedTypeAreBitmaps) {
    struct Row {
        const char* what;
        uint32_t entry;  // 0: the type's
        std::vector<uint32_t> ids;
    };
    for (const Row& row : {Row{"the first bitmap named", 0x1500, {0x1501}}, Row{"the second bitmap named", 0x1501, {0x1500}},
                           Row{"the bitmap type named", 0, {}}}) {
        std::vector<uint8_t> bytes = basic_bytes();
        std::size_t entry = bitmap_entry(bytes, row.entry);
        // The number stays and the high bit is added, so 0x1500 becomes 0x80001500. A reader that
        // masked the bit off before comparing would still list the bitmap.
        set32(bytes, entry, le32(bytes, entry) | 0x80000000u);
        Image image = Image::parse(bytes, "basic.dll");
        EXPECT_EQ(image.bitmap_ids(), row.ids) << row.what;
        EXPECT_TRUE(image.version().has_value()) << row.what << ": the version is still read";
    }
}

// The mapped image at its bound maps; a size of image one section alignment more is refused.
TEST(PeImage, SizeOfImageAtItsBoundAndOnePast) {
    for (uint32_t size : {host::limits::kImageBytes, host::limits::kImageBytes + 1}) {
        std::vector<uint8_t> bytes = basic_bytes();
        set32(bytes, Layout(bytes).optional + 56, size);
        if (size > host::limits::kImageBytes) {
            EXPECT_NE(host_error([&] { Image::parse(bytes, "basic.dll"); }).find("size of image"), std::string::npos);
        } else {
            EXPECT_EQ(Image::parse(bytes, "basic.dll").size_of_image(), size);
        }
    }
}

// The fixture with its resource tree replaced by one of `count` numbered bitmaps, each under a
// name and a language directory of its own, all pointing at the first bitmap's data. The tree
// is new file data at the end of the last section.
std::vector<uint8_t> with_bitmaps(uint32_t count) {
    std::vector<uint8_t> b = basic_bytes();
    std::size_t language_dir = 0;
    for (auto [name, target] : resource_entries(b, file_offset(b, le32(b, Layout(b).directory(2))))) {
        if (le32(b, name) != 2) continue;
        for (auto [bitmap, dir] : resource_entries(b, target))
            if (le32(b, bitmap) == 0x1500) language_dir = dir;
    }
    const std::size_t data_entry = resource_entries(b, language_dir).at(0).second;
    const uint32_t data_rva = le32(b, data_entry), data_size = le32(b, data_entry + 4);

    // The parts in order are the root header and its one entry (16 + 8), the type directory's
    // header and entries (16 + 8 per bitmap), the language directories (16 + 8 each) and one
    // shared data entry (16). One bitmap takes 88 bytes.
    std::vector<uint8_t> tree(16 + 8 + 16 + 8 * std::size_t{count} + 24 * std::size_t{count} + 16, 0);
    auto put = [&](std::size_t at, uint32_t v) { set32(tree, at, v); };
    // These offsets follow the order of the sum above and must change with it. For one bitmap they
    // are 24, 48 and 72, and the data entry ends at 88.
    const uint32_t type_dir = 24, language_dirs = 40 + 8 * count, data = language_dirs + 24 * count;
    tree[14] = 1;  // one id entry: the bitmap type
    put(16, 2);
    put(20, 0x80000000u | type_dir);
    set16(tree, type_dir + 14, static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        // Ids run from 1 to count in ascending order, so the last id equals the count, which the
        // test below relies on.
        put(type_dir + 16 + 8 * i, 1 + i);
        put(type_dir + 20 + 8 * i, 0x80000000u | (language_dirs + 24 * i));
        set16(tree, language_dirs + 24 * i + 14, 1);
        put(language_dirs + 24 * i + 16, 0x409);
        put(language_dirs + 24 * i + 20, data);
    }
    // Unlike the offsets in the tree, this is an RVA of the image, so the bitmap's bytes can stay
    // where they are.
    put(data, data_rva);
    put(data + 4, data_size);

    Layout l(b);
    const unsigned sections = b.at(l.file_header + 2) | b.at(l.file_header + 3) << 8;
    const std::size_t last = l.section(sections - 1);
    const uint32_t va = le32(b, last + 12), raw = le32(b, last + 16), at = le32(b, last + 20);
    EXPECT_EQ(at + raw, b.size()) << "the last section ends the file";
    // The raw size is rounded up to a multiple of 512: 0x600 bytes plus an 88-byte tree is 1624,
    // which becomes 2048.
    const uint32_t grown = (raw + static_cast<uint32_t>(tree.size()) + 511) & ~511u;
    b.resize(at + grown, 0);
    std::copy(tree.begin(), tree.end(), b.begin() + at + raw);
    // The virtual size is raised to cover the tree, and kept if it is already larger. The size of
    // image below is taken from the same value, so the tree lies inside the image.
    set32(b, last + 8, std::max(le32(b, last + 8), grown));
    set32(b, last + 16, grown);
    set32(b, l.optional + 56, va + std::max(le32(b, last + 8), grown));
    // The tree begins raw bytes from the section's start both in the file (at + raw) and in memory
    // (va + raw), so one distance gives both places.
    set32(b, l.directory(2), va + raw);
    set32(b, l.directory(2) + 4, static_cast<uint32_t>(tree.size()));
    return b;
}

TEST(PeImage, BitmapResourcesUpToTheirBound) {
    const auto n = static_cast<uint32_t>(host::limits::kBitmapResources);
    Image image = Image::parse(with_bitmaps(n), "basic.dll");
    ASSERT_EQ(image.bitmap_ids().size(), n);
    EXPECT_EQ(image.bitmap_ids().back(), n);
    // Every new id shares one data entry, so the last bitmap must equal 0x1500 of the untouched
    // file.
    EXPECT_EQ(image.bitmap(n), Image::parse(basic_bytes(), "basic.dll").bitmap(0x1500));
    EXPECT_EQ(host_error([&] { Image::parse(with_bitmaps(n + 1), "basic.dll"); }),
              "basic.dll: more than 4096 bitmap resources");
}

// Names from the file, every byte: a section name keeps printable ASCII and shows '?' for the
// rest; a name the loader looks up (the export DLL name) must be printable, or is refused.
TEST(PeImage, EveryByteOfANameFromTheFile) {
    const std::vector<uint8_t> good = basic_bytes();
    const std::size_t section = Layout(good).section(0);
    // Two hops: directory 0 gives the RVA of the export directory, whose field at +12 is the RVA
    // of the DLL name. Both are turned into file offsets.
    const std::size_t dll_name = file_offset(good, le32(good, file_offset(good, le32(good, Layout(good).directory(0))) + 12));
    // Starts at 1, since a zero byte would end the name instead of being a character in it.
    for (int c = 1; c < 256; ++c) {
        const bool printable = c >= 0x20 && c <= 0x7E;
        std::vector<uint8_t> bytes = good;
        // The letters on both sides show that the tested byte neither ends the name nor shifts its
        // neighbours. The zero at index 3 cuts off the rest of the original name.
        bytes[section] = 'a';
        bytes[section + 1] = static_cast<uint8_t>(c);
        bytes[section + 2] = 'z';
        bytes[section + 3] = 0;
        EXPECT_EQ(Image::parse(bytes, "basic.dll").sections().at(0).name,
                  std::string("a") + (printable ? static_cast<char>(c) : '?') + "z")
            << "byte 0x" << std::hex << c;
        bytes = good;
        bytes[dll_name] = static_cast<uint8_t>(c);
        if (printable) {
            EXPECT_EQ(Image::parse(bytes, "basic.dll").export_dll_name()[0], static_cast<char>(c));
        } else {
            std::string message = host_error([&] { Image::parse(bytes, "basic.dll"); });
            EXPECT_NE(message.find("holds a non-printable character"), std::string::npos) << message;
        }
    }
}

struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* expected;  // part of the message
};

TEST(PeImage, DamagedFilesAreOneLineErrors) {
    const std::vector<Damage> rows = {
        {"empty", [](auto& b) { b.clear(); }, "truncated"},
        {"no MZ", [](auto& b) { b[0] = 'X'; }, "no MZ signature"},
        {"e_lfanew past the end", [](auto& b) { set32(b, 0x3C, 0x7FFFFFF0); }, "NT signature at offset 0x7ffffff0"},
        {"no PE signature", [](auto& b) { b[Layout(b).nt] = 'X'; }, "no PE signature"},
        {"wrong machine", [](auto& b) { set16(b, Layout(b).file_header, 0x8664); }, "wrong machine type 0x8664"},
        {"not a DLL", [](auto& b) { b[Layout(b).file_header + 19] &= ~0x20; }, "not a DLL"},
        {"PE32+", [](auto& b) { set16(b, Layout(b).optional, 0x20B); }, "not a PE32 image"},
        {"no sections", [](auto& b) { set16(b, Layout(b).file_header + 2, 0); }, "0 sections"},
        {"optional header past the end", [](auto& b) { set16(b, Layout(b).file_header + 16, 0xF000); },
         "optional header at offset"},
        {"zeroed section entries", [](auto& b) { set16(b, Layout(b).file_header + 2, 12); },
         "bad section bounds: section #9"},
        {"raw data past the end", [](auto& b) { set32(b, Layout(b).section(1) + 20, 0x7FFF0000); },
         "bad section bounds: section .data raw data"},
        {"raw size past the end", [](auto& b) { set32(b, Layout(b).section(0) + 16, 0x10000000); },
         "bad section bounds"},
        {"section beyond the image", [](auto& b) { set32(b, Layout(b).section(2) + 12, 0x00F00000); },
         "bad section bounds: section .rdata"},
        {"overlapping sections", [](auto& b) { set32(b, Layout(b).section(1) + 12, le32(b, Layout(b).section(0) + 12)); },
         "overlaps the section before it"},
        {"huge image", [](auto& b) { set32(b, Layout(b).optional + 56, 0xFFFFF000); }, "size of image"},
        {"export directory outside", [](auto& b) { set32(b, Layout(b).directory(0), 0x00FF0000); }, "data directory 0"},
        {"export count huge", [](auto& b) {
             std::size_t dir = file_offset(b, le32(b, Layout(b).directory(0)));
             // The field at +20 counts the exported addresses, 4 bytes each. 0x40000000 of them
             // take 0x100000000 bytes, which wraps to 0 in 32 bits, so a bounds check made in 32
             // bits would let the table through.
             set32(b, dir + 20, 0x40000000);
         }, "export address table"},
        {"export name outside the image", [](auto& b) {
             std::size_t dir = file_offset(b, le32(b, Layout(b).directory(0)));
             set32(b, dir + 12, le32(b, Layout(b).optional + 56) + 0x10);
         }, "export DLL name at RVA"},
        {"relocation block size 0", [](auto& b) {
             // The block's size is at +4 and is the step to the next block. A walk that accepted 0
             // would stay on the same block forever.
             set32(b, file_offset(b, le32(b, Layout(b).directory(5))) + 4, 0);
         }, "relocation block"},
        {"relocation type DIR64", [](auto& b) {
             std::size_t block = file_offset(b, le32(b, Layout(b).directory(5)));
             // The block's 8-byte header is followed by 16-bit entries with the type in their top
             // 4 bits. Byte 9 is the high byte of the first one: its type becomes 10 and the low 4
             // bits, part of the page offset, are kept.
             b[block + 9] = static_cast<uint8_t>((b[block + 9] & 0x0F) | 0xA0);
         }, "unsupported relocation type 10"},
        {"resource directory loop", [](auto& b) {
             std::size_t root = file_offset(b, le32(b, Layout(b).directory(2)));
             // An offset of 0 with the directory bit set is the root itself, so a walk down the
             // tree comes round to where it began.
             set32(b, root + 20, 0x80000000);  // first type points back at the root
         }, "reached twice"},
        {"resource data outside", [](auto& b) {
             std::size_t root = file_offset(b, le32(b, Layout(b).directory(2)));
             set16(b, root + 14, 0x4000);  // 16384 id entries
         }, "resource directory entries"},
    };
    for (const Damage& row : rows) {
        std::vector<uint8_t> bytes = basic_bytes();
        row.apply(bytes);
        std::string message = host_error([&] { Image::parse(bytes, "basic.dll"); });
        EXPECT_TRUE(emu_test::one_line(message)) << row.what << ": " << message;
        EXPECT_EQ(message.rfind("basic.dll: ", 0), 0u) << row.what << ": " << message;
        EXPECT_NE(message.find(row.expected), std::string::npos) << row.what << ": " << message;
    }
}

TEST(PeImage, EveryTruncationIsAnError) {
    const std::vector<uint8_t> bytes = basic_bytes();
    // The longest prefix is one byte short of the whole file. Even that cut must fail, because the
    // last section's raw data reaches the end of the file.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // A vector made for this length has its own storage, so a read past the cut leaves the
        // allocation, where ASan can see it.
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        try {
            Image::parse(prefix, "basic.dll");
            ADD_FAILURE() << "a file cut to " << size << " bytes parsed";
        } catch (const host::HostError& e) {
            ASSERT_TRUE(emu_test::one_line(e.what())) << e.what();
        }
    }
}

TEST(PeImage, RandomDamageNeverCrashes) {
    const std::vector<uint8_t> original = basic_bytes();
    // A fixed seed with a generator the standard defines gives the same damage on each run, so a
    // failing round can be repeated.
    std::mt19937 random(20240611);
    int parsed = 0, rejected = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> bytes = original;
        int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Mostly the headers, where every field matters; sometimes anywhere.
            std::size_t limit = random() % 4 == 0 ? bytes.size() : 0x400;
            bytes[random() % limit] = static_cast<uint8_t>(random());
        }
        try {
            Image image = Image::parse(bytes, "basic.dll");
            // Parsing alone is not enough: mapping also uses the section bounds and, at another
            // base, the relocations. An error thrown here counts as a rejection too, since parsed
            // is raised afterwards.
            image.map_at(image.preferred_base());
            if (image.relocatable()) image.map_at(0x20000000);
            ++parsed;
        } catch (const host::HostError& e) {
            ASSERT_TRUE(emu_test::one_line(e.what())) << e.what();
            ++rejected;
        }
    }
    // Either count at zero would mean that the damage reached just one of the two outcomes.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(parsed, 0);
}

TEST(EmulatedLoad, RefusesWhatItCannotRun) {
    EXPECT_NE(host_error([] { host::load_emulated_module("/nonexistent/x.gau"); }).find("x.gau: cannot open"),
              std::string::npos);

    std::vector<uint8_t> bytes = basic_bytes();
    Layout l(bytes);
    // Directory 9 is the TLS directory, and 24 is its size in PE32. The start of .data gives it an
    // RVA inside the image, so the file still parses.
    set32(bytes, l.directory(9), le32(bytes, l.section(1) + 12));  // a TLS directory in .data
    set32(bytes, l.directory(9) + 4, 24);
    std::string path = ::testing::TempDir() + "/with_tls.dll";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The parser accepts the file and reports the TLS directory; the refusal belongs to the
    // emulator's loader.
    EXPECT_TRUE(Image::load_file(path).has_tls());
    std::string message = host_error([&] { host::load_emulated_module(path); });
    EXPECT_EQ(message, "with_tls.dll: has a TLS directory, which the emulator does not run");
    std::remove(path.c_str());
}

}  // namespace
