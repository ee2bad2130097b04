// The resource tree of a PE image: its bitmaps and its version numbers.
#include <optional>
#include <set>
#include <vector>

#include "host/pe/pe_format.h"
#include "host/pe/pe_image.h"

namespace host::pe {

using namespace detail;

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
            if (type.id == kRtBitmap && !name.named) {
                // Kept as a place in the image: entries may share one block.
                if (data->size() > limits::kBitmapResourceBytes)
                    throw HostError(label_ + ": bitmap resource " + std::to_string(name.id) + " of " +
                                    std::to_string(data->size()) + " bytes is larger than " +
                                    std::to_string(limits::kBitmapResourceBytes));
                if (bitmaps_.size() >= limits::kBitmapResources && !bitmaps_.contains(name.id))
                    throw HostError(label_ + ": more than " + std::to_string(limits::kBitmapResources) +
                                    " bitmap resources");
                bitmaps_[name.id] = {static_cast<uint32_t>(data->data() - image_.data()),
                                     static_cast<uint32_t>(data->size())};
            }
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

std::optional<std::vector<uint8_t>> Image::bitmap(uint32_t id) const {
    auto it = bitmaps_.find(id);
    if (it == bitmaps_.end()) return std::nullopt;
    auto begin = image_.begin() + it->second.rva;
    return std::vector<uint8_t>(begin, begin + it->second.size);
}

std::vector<uint32_t> Image::bitmap_ids() const {
    std::vector<uint32_t> ids;
    for (const auto& [id, place] : bitmaps_) ids.push_back(id);
    return ids;
}

}  // namespace host::pe
