// What the PE parsers share (pe_image.cpp for headers, sections, relocations, imports and
// exports; pe_resources.cpp for the resource tree): format constants and the one
// bounds-checked reader of the file and the mapped image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "host/base/hex.h"
#include "host/limits.h"
#include "host/base/host_error.h"

namespace host::pe::detail {

constexpr uint16_t kDosMagic = 0x5A4D;       // "MZ"
constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr uint16_t kCharacteristicRelocsStripped = 0x0001;
constexpr uint32_t kMaxImageSize = limits::kImageBytes;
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

using host::hex;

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

}  // namespace host::pe::detail
