/*
 * Turns the bytes of a 32-bit x86 DLL into a checked in-memory image with lists of its
 * relocations, imports and exports. Image::parse runs the steps in a fixed order: parse_headers
 * checks the file and fills the sizes, directories_ and sections_, build_image lays the bytes out
 * by RVA in image_, and the relocation, import and export parsers read image_ instead of the file.
 * Later steps index memory on the strength of the earlier checks, so neither can be moved alone.
 * Once parsed, map_at produces a copy for a chosen base, and the export lookups search exports_.
 * Malformed input ends the parse with a HostError.
 */
#include "host/pe/pe_image.h"

#include <algorithm>
#include <cstring>

#include "host/base/bounded_file.h"
#include "host/pe/pe_format.h"

namespace host::pe {

using namespace detail;

namespace {

// Rounds up to a multiple of alignment: 0x1234 with 0x1000 gives 0x2000. The sum is 64-bit so a
// value near 4 GiB cannot wrap to a small one and pass the size check. The alignment must not be
// zero; parse_headers tests that before its first call.
uint32_t align_up(uint32_t value, uint32_t alignment, const std::string& label, std::string_view what) {
    uint64_t aligned = (static_cast<uint64_t>(value) + alignment - 1) / alignment * alignment;
    if (aligned > kMaxImageSize)
        throw HostError(label + ": malformed image: " + std::string(what) + " " + hex(value) +
                        " is too large");
    return static_cast<uint32_t>(aligned);
}

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves zero: 0x1000 & 0x0FFF
// is 0, while 0x1800 & 0x17FF is 0x1000. Zero would pass that test too and needs its own check,
// since alignments are used as divisors.
bool is_power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// An import by ordinal 17 shows as "DLL!#17", one by name as "DLL!Name".
std::string Import::display() const {
    if (ordinal) return dll + "!#" + std::to_string(*ordinal);
    return dll + "!" + name;
}

std::vector<uint8_t> read_module_file(const std::string& path) {
    return read_bounded_file(path, limits::kModuleFileBytes, "module file");
}

Image Image::load_file(const std::string& path) {
    // The label is what follows the last slash, or the whole path when there is none; it opens the
    // parser's messages.
    std::string label = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    return parse(read_module_file(path), label);
}

Image Image::parse(std::span<const uint8_t> file, const std::string& label) {
    Image image;
    image.label_ = label;
    try {
        // parse_headers has to come first because build_image copies without checks of its own,
        // and the parsers after it need image_ filled.
        image.parse_headers(file);
        image.build_image(file);
        image.parse_relocations();
        image.parse_imports();
        image.parse_exports();
        image.parse_resources();
    } catch (const HostError& e) {
        // Bytes of the file may end up in a message: keep it one printable line.
        std::string message = e.what();
        // With a signed char, bytes from 0x80 up are negative and fail the first test; with an
        // unsigned one they fail the second.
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
    // Held in 64 bits because nt comes from the file and may be close to 4 GiB; the additions
    // below then cannot wrap back into range.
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
    // The fixed PE32 fields take 96 bytes and the data directories follow them, so this also keeps
    // optional_size - 96 below from wrapping.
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

    // This must stay ahead of align_up and the section checks, which divide by the section
    // alignment.
    if (!is_power_of_two(section_alignment_) || !is_power_of_two(file_alignment_))
        throw HostError(label_ + ": malformed file: section alignment " + hex(section_alignment_) +
                        " / file alignment " + hex(file_alignment_) + " is not a power of two");
    if (size_of_image_ == 0 || size_of_image_ > kMaxImageSize)
        throw HostError(label_ + ": malformed file: size of image " + hex(size_of_image_));
    // Rounding can push a size that just passed the limit over it, which is why align_up tests the
    // limit again.
    size_of_image_ = align_up(size_of_image_, section_alignment_, label_, "size of image");
    // The base must be a multiple of 64 KiB, and the image may end exactly at 4 GiB but not
    // beyond. map_at holds any other base to the same rule.
    if (preferred_base_ % 0x10000 != 0 || uint64_t{preferred_base_} + size_of_image_ > 0x100000000ull)
        throw HostError(label_ + ": malformed file: image base " + hex(preferred_base_));
    // Both limits matter: build_image copies this many bytes out of the file and into the image.
    if (size_of_headers_ > size_of_image_ || size_of_headers_ > file.size())
        throw HostError(label_ + ": malformed file: size of headers " + hex(size_of_headers_));
    if (entry_rva_ >= size_of_image_)
        throw HostError(label_ + ": malformed file: entry point RVA " + hex(entry_rva_) +
                        " lies outside the image");

    // The file's own count is not enough: only entries that fit in the optional header are read,
    // and at most 16. A header of 224 bytes has room for (224 - 96) / 8 = 16, one of 112 bytes for
    // 2.
    uint32_t dirs_fit = (optional_size - 96) / 8;
    dir_count = std::min(dir_count, dirs_fit);
    dir_count = std::min<uint32_t>(dir_count, 16);
    for (uint32_t i = 0; i < dir_count; ++i)
        directories_.push_back({r.u32(oh + 96 + 8 * i, "data directory"),
                                r.u32(oh + 100 + 8 * i, "data directory")});
    // Padding to 16 lets the code use fixed indexes such as directories_[kTlsDir] even when the
    // file lists fewer directories.
    directories_.resize(16);
    for (std::size_t i = 0; i < directories_.size(); ++i) {
        const Directory& d = directories_[i];
        if (d.size == 0 || i == 4) continue;  // entry 4 (certificates) holds a file offset
        // Subtracting from the image size, after the first test has shown d.rva to be smaller,
        // avoids the overflow that d.rva + d.size could have.
        if (d.rva >= size_of_image_ || d.size > size_of_image_ - d.rva)
            throw HostError(label_ + ": malformed file: data directory " + std::to_string(i) +
                            " (RVA " + hex(d.rva) + ", " + hex(d.size) +
                            " bytes) lies outside the image");
    }
    has_tls_ = directories_[kTlsDir].size != 0;
    // Relocation data alone is not enough: a file flagged as stripped counts as fixed to its
    // preferred base, and map_at refuses to move it.
    relocatable_ = directories_[kRelocDir].size != 0 &&
                   (characteristics_ & kCharacteristicRelocsStripped) == 0;

    // The section table starts after the optional header's stated size, which may be longer than
    // the fields read above.
    uint64_t st = oh + optional_size;
    r.need(st, uint64_t{section_count} * 40, "section table");
    for (uint32_t i = 0; i < section_count; ++i) {
        uint64_t at = st + 40 * i;
        Section s;
        auto raw_name = r.bytes(at, 8, "section name");
        for (uint8_t c : raw_name) {
            // A name that fills all 8 bytes has no terminator, so the loop's end is the other way
            // to stop.
            if (c == 0) break;
            s.name.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?');
        }
        s.virtual_size = r.u32(at + 8, "section virtual size");
        s.rva = r.u32(at + 12, "section address");
        s.raw_size = r.u32(at + 16, "section raw size");
        s.raw_offset = r.u32(at + 20, "section raw offset");
        s.characteristics = r.u32(at + 36, "section characteristics");
        // Uninitialized sections have no bytes in the file. Clearing the raw size first makes the
        // file bounds check and the copy in build_image skip them, and leaves their memory zero.
        if (s.characteristics & kSectionUninitialized) s.raw_size = 0;
        if (s.virtual_size == 0) s.virtual_size = s.raw_size;
        std::string what = "section " + (s.name.empty() ? "#" + std::to_string(i + 1) : s.name);
        if (s.rva % section_alignment_ != 0 || s.rva < size_of_headers_)
            throw HostError(label_ + ": bad section bounds: " + what + " at RVA " + hex(s.rva) +
                            " is misaligned or overlaps the headers");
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
        // Raw data can be longer than the section's memory, so the excess is dropped to keep the
        // copy in build_image inside the section. A virtual size of 0x1234 with alignment 0x1000
        // maps 0x2000 bytes, and raw data of 0x2200 is cut to that.
        s.raw_size = std::min(s.raw_size, s.mapped_size);
        // Comparing with the previous section alone is enough because it also forces ascending
        // addresses; a section listed out of order is refused here too.
        if (!sections_.empty() && s.rva < sections_.back().rva + sections_.back().mapped_size)
            throw HostError(label_ + ": bad section bounds: " + what + " at RVA " + hex(s.rva) +
                            " overlaps the section before it");
        sections_.push_back(std::move(s));
    }
}

void Image::build_image(std::span<const uint8_t> file) {
    // The zero fill supplies the contents of gaps between sections and of memory beyond a
    // section's raw data.
    image_.assign(size_of_image_, 0);
    std::memcpy(image_.data(), file.data(), size_of_headers_);
    for (const Section& s : sections_)
        if (s.raw_size != 0) std::memcpy(image_.data() + s.rva, file.data() + s.raw_offset, s.raw_size);
}

// Gives nullptr for an RVA in the headers or between sections. The pointer refers into sections_,
// so it must not outlive the Image.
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
        // A size below 8 must be refused: a block of size 0 would leave at unchanged and the loop
        // would never end.
        if (block_size < 8 || block_size % 2 != 0 || block_size > end - at)
            throw HostError(label_ + ": malformed image: relocation block at RVA " + hex(at) +
                            " has size " + hex(block_size));
        for (uint32_t i = 8; i + 2 <= block_size; i += 2) {
            uint16_t entry = r.u16(at + i, "relocation entry");
            // The top 4 bits of an entry are its type and the low 12 an offset in the page: with
            // page 0x1000, entry 0x3010 is type 3 at RVA 0x1010.
            uint32_t type = entry >> 12;
            uint64_t target = uint64_t{page} + (entry & 0x0FFF);
            // Absolute entries only pad a block, so they are skipped before their target is
            // checked.
            if (type == kRelocAbsolute) continue;
            if (type != kRelocHighLow)
                throw HostError(label_ + ": unsupported relocation type " + std::to_string(type) +
                                " at RVA " + hex(target));
            // map_at patches 4 bytes at each recorded target without checking again, so this test
            // is what keeps those writes inside the image.
            r.need(target, 4, "relocation target");
            relocations_.push_back(static_cast<uint32_t>(target));
        }
        at += block_size;
    }
}

// Returns a fresh copy and leaves image_ as it was, so it can be called for several bases. At the
// preferred base no fixups are needed, which lets an image without relocations load there. Import
// slots still hold what the file put in them.
std::vector<uint8_t> Image::map_at(uint32_t base) const {
    std::vector<uint8_t> mapped = image_;
    if (base == preferred_base_) return mapped;
    if (!relocatable_)
        throw HostError(label_ + ": cannot load at " + hex(base) + ": the image has no relocations");
    if (base % 0x10000 != 0 || uint64_t{base} + size_of_image_ > 0x100000000ull)
        throw HostError(label_ + ": cannot load at " + hex(base));
    // Unsigned wraparound makes moving down work as well: from 0x10000000 to 0x00400000 the delta
    // is 0xF0400000, and 0x10001234 becomes 0x00401234.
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
        // The list ends at a descriptor with these three fields zero; the directory's size is not
        // used as a limit. Without such an entry, the bounds check stops the walk at the end of
        // the image.
        if (lookup == 0 && name_rva == 0 && iat == 0) break;
        std::string dll = r.c_string(name_rva, "import DLL name");
        // With no separate lookup table, the address table itself holds the entries until it is
        // filled at load time.
        if (lookup == 0) lookup = iat;
        for (uint64_t i = 0;; ++i) {
            uint32_t thunk = r.u32(uint64_t{lookup} + 4 * i, "import lookup entry of " + dll);
            if (thunk == 0) break;
            Import imp;
            imp.dll = dll;
            imp.iat_rva = static_cast<uint32_t>(iat + 4 * i);
            r.need(imp.iat_rva, 4, "import address slot of " + dll);
            // The loader fills the slot: it must lie in a section, not in the headers.
            const Section* home = section_at(imp.iat_rva);
            // The whole 4-byte slot has to fit in the section, not just its first byte. The need()
            // call above has shown that iat_rva + 4 cannot wrap.
            if (home == nullptr || imp.iat_rva + 4 - home->rva > home->mapped_size)
                throw HostError(label_ + ": malformed image: import address slot of " + dll + " at RVA " +
                                hex(imp.iat_rva) + " lies outside every section");
            // The top bit marks an import by ordinal, kept in the low 16 bits: 0x80000011 is
            // ordinal 17. Otherwise the entry is the RVA of a 2-byte hint with the name right
            // after it.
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
    // The three tables are checked whole, with 64-bit products, so an absurd count fails here
    // before the loops run.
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
        // The index is a position in the address table, without the ordinal base. If several names
        // share one index, emplace keeps the first.
        name_of.emplace(index, r.c_string(name_rva, "export name"));
    }
    for (uint32_t i = 0; i < function_count; ++i) {
        uint32_t rva = r.u32(uint64_t{functions} + 4 * i, "export address");
        if (rva == 0) continue;  // a gap in the ordinals
        Export e;
        // Ordinals count from the base: with base 5, table entry 2 is ordinal 7. Gaps skipped
        // above still use up their number.
        e.ordinal = base + i;
        e.rva = rva;
        if (auto it = name_of.find(i); it != name_of.end()) e.name = it->second;
        // An address inside the export directory itself points to text naming an export of another
        // DLL, not to code or data here.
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

const Export* Image::find_export(std::string_view name) const {
    // The empty-name test keeps an empty query from matching an export that has only an ordinal.
    for (const Export& e : exports_)
        if (!e.name.empty() && e.name == name) return &e;
    return nullptr;
}

const Export* Image::find_export(uint32_t ordinal) const {
    for (const Export& e : exports_)
        if (e.ordinal == ordinal) return &e;
    return nullptr;
}

uint32_t Image::export_rva(std::string_view name) const {
    const Export* e = find_export(name);
    if (e == nullptr) throw HostError(label_ + ": no export named " + std::string(name));
    // A forwarded export's RVA leads to its forwarder text, so handing it out as the export's
    // address would be wrong; the caller gets an error naming the target instead.
    if (!e->forwarder.empty())
        throw HostError(label_ + ": export " + std::string(name) + " is forwarded to " + e->forwarder);
    return e->rva;
}

// Takes the ordinal with the base included, as stored in Export::ordinal, and refuses forwarded
// exports as the lookup by name does.
uint32_t Image::export_rva(uint32_t ordinal) const {
    const Export* e = find_export(ordinal);
    if (e == nullptr) throw HostError(label_ + ": no export with ordinal " + std::to_string(ordinal));
    if (!e->forwarder.empty())
        throw HostError(label_ + ": export #" + std::to_string(ordinal) + " is forwarded to " +
                        e->forwarder);
    return e->rva;
}

}  // namespace host::pe
