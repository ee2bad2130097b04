// A PE32 i386 DLL as the Windows loader sees it: headers, sections, relocations, imports,
// exports and the resources a panel host needs. Parsing never trusts an offset or size from
// the file: anything out of bounds is a HostError with one line naming what was wrong.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/host_error.h"

namespace host::pe {

constexpr uint16_t kMachineI386 = 0x014C;

constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionUninitialized = 0x00000080;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionRead = 0x40000000;
constexpr uint32_t kSectionWrite = 0x80000000;

struct Section {
    std::string name;
    uint32_t rva = 0;
    uint32_t mapped_size = 0;   // virtual size rounded up to the section alignment
    uint32_t virtual_size = 0;  // as declared (or the raw size when that is 0)
    uint32_t raw_offset = 0;
    uint32_t raw_size = 0;      // bytes copied from the file
    uint32_t characteristics = 0;

    bool readable() const { return (characteristics & kSectionRead) != 0; }
    bool writable() const { return (characteristics & kSectionWrite) != 0; }
    bool executable() const { return (characteristics & kSectionExecute) != 0; }
};

struct Import {
    std::string dll;
    std::string name;                 // empty when imported by ordinal
    std::optional<uint16_t> ordinal;  // set when imported by ordinal
    uint16_t hint = 0;
    uint32_t iat_rva = 0;             // the slot the loader fills with the resolved address

    std::string display() const;      // "USER32.dll!wsprintfA" or "USER32.dll!#12"
};

struct Export {
    uint32_t ordinal = 0;
    std::string name;       // empty when exported by ordinal only
    uint32_t rva = 0;
    std::string forwarder;  // "DLL.Name" when the export forwards to another library
};

// Fixed version numbers of the RT_VERSION resource: major, minor, build, private.
struct VersionNumbers {
    uint16_t file[4] = {0, 0, 0, 0};
    uint16_t product[4] = {0, 0, 0, 0};
};

// The bytes of a module file; HostError for anything but a regular file of bounded size.
std::vector<uint8_t> read_module_file(const std::string& path);

class Image {
public:
    // `label` names the file in error messages.
    static Image parse(std::span<const uint8_t> file, const std::string& label);
    // A regular file of at most limits::kModuleFileBytes.
    static Image load_file(const std::string& path);

    const std::string& label() const { return label_; }
    uint16_t machine() const { return machine_; }
    uint16_t characteristics() const { return characteristics_; }
    uint32_t preferred_base() const { return preferred_base_; }
    uint32_t size_of_image() const { return size_of_image_; }
    uint32_t size_of_headers() const { return size_of_headers_; }
    uint32_t section_alignment() const { return section_alignment_; }
    uint32_t entry_rva() const { return entry_rva_; }  // 0: no entry
    bool has_tls() const { return has_tls_; }
    bool relocatable() const { return relocatable_; }

    const std::vector<Section>& sections() const { return sections_; }
    const Section* section_at(uint32_t rva) const;
    const std::vector<uint32_t>& relocations() const { return relocations_; }  // HIGHLOW RVAs
    const std::vector<Import>& imports() const { return imports_; }
    const std::vector<Export>& exports() const { return exports_; }
    const std::string& export_dll_name() const { return export_dll_name_; }

    const Export* find_export(std::string_view name) const;
    const Export* find_export(uint32_t ordinal) const;
    uint32_t export_rva(std::string_view name) const;  // throws HostError
    uint32_t export_rva(uint32_t ordinal) const;       // throws HostError

    // A bitmap resource's bytes (a copy), by id; ids in ascending order.
    std::optional<std::vector<uint8_t>> bitmap(uint32_t id) const;
    std::vector<uint32_t> bitmap_ids() const;
    const std::optional<VersionNumbers>& version() const { return version_; }

    // The memory image as the loader lays it out at `base`: headers and sections at their
    // RVAs, zero fill, relocations applied for the difference to the preferred base.
    std::vector<uint8_t> map_at(uint32_t base) const;

private:
    Image() = default;
    void parse_headers(std::span<const uint8_t> file);
    void build_image(std::span<const uint8_t> file);
    void parse_relocations();
    void parse_imports();
    void parse_exports();
    void parse_resources();
    void parse_version(std::span<const uint8_t> data);

    struct Directory {
        uint32_t rva = 0;
        uint32_t size = 0;
    };

    std::string label_;
    uint16_t machine_ = 0;
    uint16_t characteristics_ = 0;
    uint32_t preferred_base_ = 0;
    uint32_t size_of_image_ = 0;
    uint32_t size_of_headers_ = 0;
    uint32_t section_alignment_ = 0;
    uint32_t file_alignment_ = 0;
    uint32_t entry_rva_ = 0;
    bool has_tls_ = false;
    bool relocatable_ = false;
    std::vector<Directory> directories_;
    std::vector<Section> sections_;
    std::vector<uint8_t> image_;  // at the preferred base, no relocation applied
    std::vector<uint32_t> relocations_;
    std::vector<Import> imports_;
    std::vector<Export> exports_;
    std::string export_dll_name_;
    std::map<uint32_t, Directory> bitmaps_;  // id -> its bytes in image_
    std::optional<VersionNumbers> version_;
};

}  // namespace host::pe
