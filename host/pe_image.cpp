#include "host/pe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace host::pe {
namespace {

constexpr uint16_t kDosMagic = 0x5A4D;       // "MZ"
constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr uint16_t kCharacteristicRelocsStripped = 0x0001;
constexpr uint32_t kMaxImageSize = 256u << 20;  // far above any gauge; bounds the allocation
constexpr uint32_t kMaxSections = 96;
constexpr std::size_t kMaxName = 4096;

enum DirectoryIndex : uint32_t {
    kExportDir = 0,
    kImportDir = 1,
    kResourceDir = 2,
    kRelocDir = 5,
    kTlsDir = 9,
};

constexpr uint32_t kRtBitmap = 2;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kRelocAbsolute = 0;
constexpr uint32_t kRelocHighLow = 3;

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The one place that reads bytes from the file or the mapped image: every access is
// checked against the bounds, and a failure names the field and the offset.
class Reader {
public:
    // `base` is the RVA of the first byte, for messages about a part of the image.
    Reader(std::span<const uint8_t> bytes, const std::string& label, bool is_file, uint64_t base = 0)
        : bytes_(bytes), label_(label), is_file_(is_file), base_(base) {}

    std::size_t size() const { return bytes_.size(); }

    void need(uint64_t offset, uint64_t size, std::string_view what) const {
        if (offset <= bytes_.size() && size <= bytes_.size() - offset) return;
        if (is_file_)
            throw HostError(label_ + ": truncated or malformed file: " + std::string(what) +
                            " at offset " + hex(offset) + " (" + hex(size) +
                            " bytes) lies past the end of the file (" + hex(bytes_.size()) +
                            " bytes)");
        throw HostError(label_ + ": malformed image: " + std::string(what) + " at RVA " +
                        hex(base_ + offset) + " (" + hex(size) + " bytes) lies outside its bounds (RVA " +
                        hex(base_) + ", " + hex(bytes_.size()) + " bytes)");
    }

    uint8_t u8(uint64_t offset, std::string_view what) const {
        need(offset, 1, what);
        return bytes_[offset];
    }
    uint16_t u16(uint64_t offset, std::string_view what) const {
        need(offset, 2, what);
        return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    uint32_t u32(uint64_t offset, std::string_view what) const {
        need(offset, 4, what);
        return static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<uint32_t>(bytes_[offset + 3]) << 24;
    }
    std::span<const uint8_t> bytes(uint64_t offset, uint64_t size, std::string_view what) const {
        need(offset, size, what);
        return bytes_.subspan(offset, size);
    }
    std::string c_string(uint64_t offset, std::string_view what) const {
        need(offset, 1, what);
        std::size_t limit = std::min<std::size_t>(bytes_.size() - offset, kMaxName);
        const uint8_t* start = bytes_.data() + offset;
        const void* end = std::memchr(start, 0, limit);
        if (end == nullptr)
            throw HostError(label_ + ": malformed image: " + std::string(what) + " at RVA " +
                            hex(base_ + offset) + " is not terminated");
        std::string text(reinterpret_cast<const char*>(start), static_cast<const uint8_t*>(end) - start);
        for (char c : text)
            if (c < 0x20 || c > 0x7E)
                throw HostError(label_ + ": malformed image: " + std::string(what) + " at RVA " +
                                hex(base_ + offset) + " holds a non-printable character");
        return text;
    }

private:
    std::span<const uint8_t> bytes_;
    const std::string& label_;
    bool is_file_;
    uint64_t base_;
};

// Rounds up to a multiple of `alignment`, which must not be zero: 0x1234 with 0x1000 becomes
// 0x2233 / 0x1000 * 0x1000 = 0x2000. The sum is taken in 64 bits so that a value near 4 GiB cannot
// wrap to a small one, and the limit check makes the cast back lossless.
uint32_t align_up(uint32_t value, uint32_t alignment, const std::string& label, std::string_view what) {
    uint64_t aligned = (static_cast<uint64_t>(value) + alignment - 1) / alignment * alignment;
    if (aligned > kMaxImageSize)
        throw HostError(label + ": malformed image: " + std::string(what) + " " + hex(value) +
                        " is too large");
    return static_cast<uint32_t>(aligned);
}

// A power of two shares no bit with its predecessor (0x1000 & 0xFFF is 0). Zero would pass that
// test too, so it is excluded first; align_up() divides by the alignment.
bool is_power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// The presence of an ordinal decides the form, not its value, so ordinal 0 still prints as "!#0".
std::string Import::display() const {
    if (ordinal) return dll + "!#" + std::to_string(*ordinal);
    return dll + "!" + name;
}

Image Image::load_file(const std::string& path) {
    std::string label = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError(label + ": cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw HostError(label + ": cannot read " + path);
    return parse(bytes, label);
}

Image Image::parse(std::span<const uint8_t> file, const std::string& label) {
    Image image;
    image.label_ = label;
    try {
        // The order matters: parse_headers() fills the sizes, sections_ and directories_ that
        // build_image() copies by, and the passes after it read image_.
        image.parse_headers(file);
        image.build_image(file);
        image.parse_relocations();
        image.parse_imports();
        image.parse_exports();
        image.parse_resources();
    } catch (const HostError& e) {
        // Bytes of the file may end up in a message: keep it one printable line.
        std::string message = e.what();
        // Newlines and bytes above 0x7E fail this range whether char is signed or not, so each
        // becomes '?'.
        for (char& c : message)
            if (c < 0x20 || c > 0x7E) c = '?';
        throw HostError(message);
    }
    return image;
}

void Image::parse_headers(std::span<const uint8_t> file) {
    Reader r(file, label_, true);
    if (r.u16(0, "DOS header") != kDosMagic)
        throw HostError(label_ + ": not a PE file (no MZ signature)");
    uint32_t nt = r.u32(0x3C, "DOS header e_lfanew");
    if (r.u32(nt, "NT signature") != kNtSignature)
        throw HostError(label_ + ": not a PE file (no PE signature at " + hex(nt) + ")");
    // Offsets are 64-bit from here on, so adding to a 32-bit file value cannot wrap before Reader
    // checks it.
    uint64_t fh = static_cast<uint64_t>(nt) + 4;
    r.need(fh, 20, "COFF file header");
    machine_ = r.u16(fh, "machine");
    if (machine_ != kMachineI386)
        throw HostError(label_ + ": wrong machine type " + hex(machine_) + ", expected i386 (0x14c)");
    uint16_t section_count = r.u16(fh + 2, "section count");
    uint16_t optional_size = r.u16(fh + 16, "optional header size");
    characteristics_ = r.u16(fh + 18, "characteristics");
    if ((characteristics_ & kCharacteristicDll) == 0)
        throw HostError(label_ + ": not a DLL (characteristics " + hex(characteristics_) + ")");
    if (section_count == 0 || section_count > kMaxSections)
        throw HostError(label_ + ": malformed file: " + std::to_string(section_count) + " sections");

    uint64_t oh = fh + 20;
    // The fixed PE32 fields take 96 bytes and the data directories follow them, so this minimum
    // covers the reads up to the directory count at offset 92.
    if (optional_size < 96)
        throw HostError(label_ + ": malformed file: optional header of " + std::to_string(optional_size) +
                        " bytes is too short for PE32");
    r.need(oh, optional_size, "optional header");
    if (r.u16(oh, "optional header magic") != kOptionalMagicPe32)
        throw HostError(label_ + ": not a PE32 image (optional header magic " +
                        hex(r.u16(oh, "optional header magic")) + ")");
    entry_rva_ = r.u32(oh + 16, "entry point");
    preferred_base_ = r.u32(oh + 28, "image base");
    section_alignment_ = r.u32(oh + 32, "section alignment");
    file_alignment_ = r.u32(oh + 36, "file alignment");
    size_of_image_ = r.u32(oh + 56, "size of image");
    size_of_headers_ = r.u32(oh + 60, "size of headers");
    uint32_t dir_count = r.u32(oh + 92, "directory count");

    // Must come before the first align_up() call, which needs a nonzero alignment.
    if (!is_power_of_two(section_alignment_) || !is_power_of_two(file_alignment_))
        throw HostError(label_ + ": malformed file: section alignment " + hex(section_alignment_) +
                        " / file alignment " + hex(file_alignment_) + " is not a power of two");
    if (size_of_image_ == 0 || size_of_image_ > kMaxImageSize)
        throw HostError(label_ + ": malformed file: size of image " + hex(size_of_image_));
    // Rounded before it is used as a bound, so the checks below and the size of image_ share one
    // value; 0x5200 with alignment 0x1000 becomes 0x6000.
    size_of_image_ = align_up(size_of_image_, section_alignment_, label_, "size of image");
    // The base must be a multiple of 64 KiB. The 64-bit sum lets an image end exactly at 4 GiB:
    // 0xFFFF0000 + 0x10000 is accepted, where 32 bits would wrap to 0.
    if (preferred_base_ % 0x10000 != 0 || uint64_t{preferred_base_} + size_of_image_ > 0x100000000ull)
        throw HostError(label_ + ": malformed file: image base " + hex(preferred_base_));
    // build_image() copies this many bytes from the start of the file to the start of the image,
    // so both must be long enough.
    if (size_of_headers_ > size_of_image_ || size_of_headers_ > file.size())
        throw HostError(label_ + ": malformed file: size of headers " + hex(size_of_headers_));
    // An entry RVA of 0, which in a DLL means no entry point, passes.
    if (entry_rva_ >= size_of_image_)
        throw HostError(label_ + ": malformed file: entry point RVA " + hex(entry_rva_) +
                        " lies outside the image");

    // The declared count is cut down to what the optional header has room for, not rejected: 224
    // bytes leave (224 - 96) / 8 = 16 entries.
    uint32_t dirs_fit = (optional_size - 96) / 8;
    dir_count = std::min(dir_count, dirs_fit);
    dir_count = std::min<uint32_t>(dir_count, 16);
    for (uint32_t i = 0; i < dir_count; ++i)
        directories_.push_back({r.u32(oh + 96 + 8 * i, "data directory"),
                                r.u32(oh + 100 + 8 * i, "data directory")});
    // Padding to 16 lets the later passes index by kTlsDir and the like without asking how many
    // entries the file had.
    directories_.resize(16);
    for (std::size_t i = 0; i < directories_.size(); ++i) {
        const Directory& d = directories_[i];
        if (d.size == 0 || i == 4) continue;  // entry 4 (certificates) holds a file offset
        // Comparing size with the space left after rva avoids the sum rva + size, which could wrap
        // in 32 bits.
        if (d.rva >= size_of_image_ || d.size > size_of_image_ - d.rva)
            throw HostError(label_ + ": malformed file: data directory " + std::to_string(i) +
                            " (RVA " + hex(d.rva) + ", " + hex(d.size) +
                            " bytes) lies outside the image");
    }
    has_tls_ = directories_[kTlsDir].size != 0;
    // Both signs are needed: a relocation directory that is not empty, and no flag saying
    // relocations were stripped. map_at() refuses any other base without them.
    relocatable_ = directories_[kRelocDir].size != 0 &&
                   (characteristics_ & kCharacteristicRelocsStripped) == 0;

    // The section table starts after the optional header's declared size, however many directories
    // were taken from it.
    uint64_t st = oh + optional_size;
    r.need(st, uint64_t{section_count} * 40, "section table");
    for (uint32_t i = 0; i < section_count; ++i) {
        uint64_t at = st + 40 * i;
        Section s;
        auto raw_name = r.bytes(at, 8, "section name");
        // A name may fill all 8 bytes without a terminator, so the loop stops at a zero or at the
        // end of the field.
        for (uint8_t c : raw_name) {
            if (c == 0) break;
            s.name.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?');
        }
        s.virtual_size = r.u32(at + 8, "section virtual size");
        s.rva = r.u32(at + 12, "section address");
        s.raw_size = r.u32(at + 16, "section raw size");
        s.raw_offset = r.u32(at + 20, "section raw offset");
        s.characteristics = r.u32(at + 36, "section characteristics");
        // Such a section has no file bytes, so its raw range is neither checked nor copied.
        // Clearing it before the next line also keeps it from lending its raw size to an empty
        // virtual size.
        if (s.characteristics & kSectionUninitialized) s.raw_size = 0;
        if (s.virtual_size == 0) s.virtual_size = s.raw_size;
        std::string what = "section " + (s.name.empty() ? "#" + std::to_string(i + 1) : s.name);
        if (s.rva % section_alignment_ != 0 || s.rva < size_of_headers_)
            throw HostError(label_ + ": bad section bounds: " + what + " at RVA " + hex(s.rva) +
                            " is misaligned or overlaps the headers");
        // From here on a section's extent is its size in whole alignment units; overlap,
        // containment and section_at() all use it.
        s.mapped_size = align_up(s.virtual_size, section_alignment_, label_, what + " size");
        if (s.rva >= size_of_image_ || s.mapped_size > size_of_image_ - s.rva)
            throw HostError(label_ + ": bad section bounds: " + what + " (RVA " + hex(s.rva) + ", " +
                            hex(s.mapped_size) + " bytes) lies outside the image (" +
                            hex(size_of_image_) + " bytes)");
        if (s.raw_size != 0 &&
            (s.raw_offset > file.size() || s.raw_size > file.size() - s.raw_offset))
            throw HostError(label_ + ": bad section bounds: " + what + " raw data (offset " +
                            hex(s.raw_offset) + ", " + hex(s.raw_size) +
                            " bytes) lies past the end of the file (" + hex(file.size()) + " bytes)");
        // Raw data may be longer than the mapping: with 0x1200 raw bytes and 0x1000 mapped, 0x1000
        // are kept. Without the cut, build_image() could write over the next section or past the
        // image. The file bounds were checked above on the uncut size.
        s.raw_size = std::min(s.raw_size, s.mapped_size);
        // Comparing with the last section alone is enough because this also forces ascending RVAs.
        // A section may start exactly where the one before it ends.
        if (!sections_.empty() && s.rva < sections_.back().rva + sections_.back().mapped_size)
            throw HostError(label_ + ": bad section bounds: " + what + " at RVA " + hex(s.rva) +
                            " overlaps the section before it");
        sections_.push_back(std::move(s));
    }
}

void Image::build_image(std::span<const uint8_t> file) {
    // The zero fill supplies the bytes the file does not hold: gaps between sections, tails past
    // the raw data and uninitialized sections. The copies below rely on the bounds set in
    // parse_headers().
    image_.assign(size_of_image_, 0);
    std::memcpy(image_.data(), file.data(), size_of_headers_);
    for (const Section& s : sections_)
        if (s.raw_size != 0) std::memcpy(image_.data() + s.rva, file.data() + s.raw_offset, s.raw_size);
}

// Returns nullptr for an RVA in the headers or in a gap. Testing rva >= s.rva first keeps the
// unsigned subtraction from wrapping.
const Section* Image::section_at(uint32_t rva) const {
    for (const Section& s : sections_)
        if (rva >= s.rva && rva - s.rva < s.mapped_size) return &s;
    return nullptr;
}

void Image::parse_relocations() {
    const Directory& d = directories_[kRelocDir];
    if (d.size == 0) return;
    Reader r(image_, label_, false);
    uint64_t at = d.rva;
    uint64_t end = uint64_t{d.rva} + d.size;
    // Fewer than 8 bytes left at the end cannot hold a block header and are ignored.
    while (at + 8 <= end) {
        uint32_t page = r.u32(at, "relocation block");
        uint32_t block_size = r.u32(at + 4, "relocation block size");
        // The minimum of 8 also guarantees that `at` moves forward, so a zero size cannot loop
        // forever.
        if (block_size < 8 || block_size % 2 != 0 || block_size > end - at)
            throw HostError(label_ + ": malformed image: relocation block at RVA " + hex(at) +
                            " has size " + hex(block_size));
        for (uint32_t i = 8; i + 2 <= block_size; i += 2) {
            uint16_t entry = r.u16(at + i, "relocation entry");
            uint32_t type = entry >> 12;
            // The top 4 bits of an entry are the type and the low 12 an offset in the page: 0x3010
            // in page 0x2000 is type 3 at RVA 0x2010.
            uint64_t target = uint64_t{page} + (entry & 0x0FFF);
            // Entries of this type are padding that fills out a block and patch nothing.
            if (type == kRelocAbsolute) continue;
            if (type != kRelocHighLow)
                throw HostError(label_ + ": unsupported relocation type " + std::to_string(type) +
                                " at RVA " + hex(target));
            // map_at() patches 4 bytes at each stored RVA without a check of its own, and the cast
            // below loses nothing because the target lies inside the image.
            r.need(target, 4, "relocation target");
            relocations_.push_back(static_cast<uint32_t>(target));
        }
        at += block_size;
    }
}

// Returns a fresh copy each time, so image_ keeps its preferred-base addresses and can be mapped
// again elsewhere. At the preferred base no relocations are needed.
std::vector<uint8_t> Image::map_at(uint32_t base) const {
    std::vector<uint8_t> mapped = image_;
    if (base == preferred_base_) return mapped;
    if (!relocatable_)
        throw HostError(label_ + ": cannot load at " + hex(base) + ": the image has no relocations");
    if (base % 0x10000 != 0 || uint64_t{base} + size_of_image_ > 0x100000000ull)
        throw HostError(label_ + ": cannot load at " + hex(base));
    // Unsigned wraparound makes moving down work too: from 0x10000000 to 0x00400000 the delta is
    // 0xF0400000, and 0x10001234 plus it wraps to 0x00401234.
    uint32_t delta = base - preferred_base_;
    for (uint32_t rva : relocations_) {
        uint32_t value;
        std::memcpy(&value, mapped.data() + rva, 4);  // rva + 4 <= size checked at parse
        value += delta;
        std::memcpy(mapped.data() + rva, &value, 4);
    }
    return mapped;
}

void Image::parse_imports() {
    const Directory& d = directories_[kImportDir];
    if (d.size == 0) return;
    Reader r(image_, label_, false);
    for (uint64_t at = d.rva;; at += 20) {
        r.need(at, 20, "import descriptor");
        uint32_t lookup = r.u32(at, "import lookup table");
        uint32_t name_rva = r.u32(at + 12, "import DLL name");
        uint32_t iat = r.u32(at + 16, "import address table");
        if (lookup == 0 && name_rva == 0 && iat == 0) break;
        std::string dll = r.c_string(name_rva, "import DLL name");
        if (lookup == 0) lookup = iat;
        for (uint64_t i = 0;; ++i) {
            uint32_t thunk = r.u32(uint64_t{lookup} + 4 * i, "import lookup entry of " + dll);
            if (thunk == 0) break;
            Import imp;
            imp.dll = dll;
            imp.iat_rva = static_cast<uint32_t>(iat + 4 * i);
            r.need(imp.iat_rva, 4, "import address slot of " + dll);
            if (thunk & 0x80000000u) {
                imp.ordinal = static_cast<uint16_t>(thunk & 0xFFFF);
            } else {
                imp.hint = r.u16(thunk, "import hint of " + dll);
                imp.name = r.c_string(uint64_t{thunk} + 2, "import name of " + dll);
            }
            imports_.push_back(std::move(imp));
        }
    }
}

void Image::parse_exports() {
    const Directory& d = directories_[kExportDir];
    if (d.size == 0) return;
    Reader r(image_, label_, false);
    r.need(d.rva, 40, "export directory");
    export_dll_name_ = r.c_string(r.u32(d.rva + 12, "export DLL name"), "export DLL name");
    uint32_t base = r.u32(d.rva + 16, "export ordinal base");
    uint32_t function_count = r.u32(d.rva + 20, "export function count");
    uint32_t name_count = r.u32(d.rva + 24, "export name count");
    uint32_t functions = r.u32(d.rva + 28, "export address table");
    uint32_t names = r.u32(d.rva + 32, "export name table");
    uint32_t ordinals = r.u32(d.rva + 36, "export ordinal table");
    // The tables are checked whole before the loops, which ties the counts to the image size. The
    // products are 64-bit because a count of 0x40000000 times 4 would wrap to 0.
    r.need(functions, uint64_t{function_count} * 4, "export address table");
    r.need(names, uint64_t{name_count} * 4, "export name table");
    r.need(ordinals, uint64_t{name_count} * 2, "export ordinal table");

    std::map<uint32_t, std::string> name_of;  // index into the address table -> name
    for (uint32_t i = 0; i < name_count; ++i) {
        uint32_t name_rva = r.u32(uint64_t{names} + 4 * i, "export name pointer");
        uint16_t index = r.u16(uint64_t{ordinals} + 2 * i, "export ordinal");
        if (index >= function_count)
            throw HostError(label_ + ": malformed image: export name " + std::to_string(i) +
                            " refers to function " + std::to_string(index) + " of " +
                            std::to_string(function_count));
        // The index counts from 0 in the address table, without the ordinal base. emplace() keeps
        // the first name when several point at one function.
        name_of.emplace(index, r.c_string(name_rva, "export name"));
    }
    for (uint32_t i = 0; i < function_count; ++i) {
        uint32_t rva = r.u32(uint64_t{functions} + 4 * i, "export address");
        if (rva == 0) continue;  // a gap in the ordinals
        Export e;
        // With base 5, the entry at index 2 has ordinal 7; gaps skipped above still use up their
        // number.
        e.ordinal = base + i;
        e.rva = rva;
        if (auto it = name_of.find(i); it != name_of.end()) e.name = it->second;
        // An address inside the export directory itself is not code but the text naming the export
        // of another DLL that stands in for it.
        if (rva >= d.rva && rva - d.rva < d.size) {
            e.forwarder = r.c_string(rva, "export forwarder");
        } else if (rva >= size_of_image_) {
            throw HostError(label_ + ": malformed image: export " +
                            (e.name.empty() ? "#" + std::to_string(e.ordinal) : e.name) + " at RVA " +
                            hex(rva) + " lies outside the image");
        }
        exports_.push_back(std::move(e));
    }
}

// Exports known only by ordinal are skipped, so an empty name finds nothing. The result points
// into exports_ and is nullptr when there is no match.
const Export* Image::find_export(std::string_view name) const {
    for (const Export& e : exports_)
        if (!e.name.empty() && e.name == name) return &e;
    return nullptr;
}

// Takes the ordinal with the base already added, as parse_exports() stored it, not an index into
// the table.
const Export* Image::find_export(uint32_t ordinal) const {
    for (const Export& e : exports_)
        if (e.ordinal == ordinal) return &e;
    return nullptr;
}

// Unlike find_export(), throws when the name is missing. A forwarded export is refused as well,
// since its RVA leads to the forwarder text and not to a function in this image.
uint32_t Image::export_rva(std::string_view name) const {
    const Export* e = find_export(name);
    if (e == nullptr) throw HostError(label_ + ": no export named " + std::string(name));
    if (!e->forwarder.empty())
        throw HostError(label_ + ": export " + std::string(name) + " is forwarded to " + e->forwarder);
    return e->rva;
}

// The same rules as the lookup by name, for exports that may have no name at all.
uint32_t Image::export_rva(uint32_t ordinal) const {
    const Export* e = find_export(ordinal);
    if (e == nullptr) throw HostError(label_ + ": no export with ordinal " + std::to_string(ordinal));
    if (!e->forwarder.empty())
        throw HostError(label_ + ": export #" + std::to_string(ordinal) + " is forwarded to " +
                        e->forwarder);
    return e->rva;
}

void Image::parse_resources() {
    const Directory& d = directories_[kResourceDir];
    if (d.size == 0) return;
    Reader r(image_, label_, false);
    // Offsets inside the resource tree are relative to its start and stay inside it.
    std::span<const uint8_t> tree(image_.data() + d.rva, d.size);
    Reader t(tree, label_, false, d.rva);

    struct Entry {
        uint32_t id;
        bool named;
        bool subdirectory;
        uint32_t offset;
    };
    std::set<uint32_t> visited;
    auto entries = [&](uint32_t dir) {
        if (!visited.insert(dir).second)
            throw HostError(label_ + ": malformed image: resource directory at " + hex(dir) +
                            " is reached twice");
        t.need(dir, 16, "resource directory");
        uint32_t count = uint32_t{t.u16(dir + 12, "resource name count")} +
                         t.u16(dir + 14, "resource id count");
        t.need(uint64_t{dir} + 16, uint64_t{count} * 8, "resource directory entries");
        std::vector<Entry> out;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t name = t.u32(uint64_t{dir} + 16 + 8 * i, "resource entry");
            uint32_t target = t.u32(uint64_t{dir} + 20 + 8 * i, "resource entry");
            out.push_back({name & 0x7FFFFFFFu, (name & 0x80000000u) != 0,
                           (target & 0x80000000u) != 0, target & 0x7FFFFFFFu});
        }
        return out;
    };
    // The data of the first language of a resource name.
    auto first_data = [&](const Entry& name_entry) -> std::optional<std::span<const uint8_t>> {
        if (!name_entry.subdirectory) return std::nullopt;
        for (const Entry& lang : entries(name_entry.offset)) {
            if (lang.subdirectory)
                throw HostError(label_ + ": malformed image: resource tree deeper than 3 levels");
            t.need(lang.offset, 16, "resource data entry");
            uint32_t data_rva = t.u32(lang.offset, "resource data entry");
            uint32_t size = t.u32(uint64_t{lang.offset} + 4, "resource data entry");
            return r.bytes(data_rva, size, "resource data");
        }
        return std::nullopt;
    };

    for (const Entry& type : entries(0)) {
        if (type.named || !type.subdirectory) continue;
        if (type.id != kRtBitmap && type.id != kRtVersion) continue;
        for (const Entry& name : entries(type.offset)) {
            auto data = first_data(name);
            if (!data) continue;
            if (type.id == kRtBitmap && !name.named)
                bitmaps_[name.id].assign(data->begin(), data->end());
            else if (type.id == kRtVersion && !version_)
                parse_version(*data);
        }
    }
}

void Image::parse_version(std::span<const uint8_t> data) {
    Reader r(data, label_, false, static_cast<uint64_t>(data.data() - image_.data()));
    static constexpr char kKey[] = "VS_VERSION_INFO";
    uint16_t value_length = r.u16(2, "version resource");
    for (std::size_t i = 0; i < sizeof kKey; ++i)
        if (r.u16(6 + 2 * i, "version resource key") != static_cast<uint16_t>(kKey[i]))
            throw HostError(label_ + ": malformed version resource: no VS_VERSION_INFO key");
    uint64_t fixed = (6 + 2 * sizeof kKey + 3) & ~uint64_t{3};
    if (value_length < 52 || r.u32(fixed, "version fixed info") != 0xFEEF04BDu)
        throw HostError(label_ + ": malformed version resource: no fixed file info");
    VersionNumbers v;
    uint32_t words[4] = {r.u32(fixed + 8, "file version"), r.u32(fixed + 12, "file version"),
                         r.u32(fixed + 16, "product version"), r.u32(fixed + 20, "product version")};
    v.file[0] = static_cast<uint16_t>(words[0] >> 16);
    v.file[1] = static_cast<uint16_t>(words[0]);
    v.file[2] = static_cast<uint16_t>(words[1] >> 16);
    v.file[3] = static_cast<uint16_t>(words[1]);
    v.product[0] = static_cast<uint16_t>(words[2] >> 16);
    v.product[1] = static_cast<uint16_t>(words[2]);
    v.product[2] = static_cast<uint16_t>(words[3] >> 16);
    v.product[3] = static_cast<uint16_t>(words[3]);
    version_ = v;
}

}  // namespace host::pe
