// Any bytes as a module file: the loader refuses what it cannot use with one HostError, and an
// image it takes can be asked everything the host asks of one.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/base/host_error.h"
#include "host/limits.h"
#include "host/pe/pe_image.h"
#include "tests/fuzz/targets/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using host::pe::Image;
    try {
        Image image = Image::parse(std::span<const uint8_t>(data, size), "fuzz.gau");
        for (const host::pe::Section& s : image.sections()) FUZZ_CHECK(image.section_at(s.rva) != nullptr || s.mapped_size == 0);
        for (const host::pe::Import& i : image.imports()) (void)i.display();
        for (const host::pe::Export& e : image.exports()) {
            FUZZ_CHECK(image.find_export(e.ordinal) != nullptr);
            if (!e.name.empty()) FUZZ_CHECK(image.find_export(e.name) != nullptr);
        }
        try {
            (void)image.export_rva("Linkage");
        } catch (const host::HostError&) {
        }
        for (uint32_t id : image.bitmap_ids()) {
            auto bitmap = image.bitmap(id);
            FUZZ_CHECK(bitmap && bitmap->size() <= host::limits::kBitmapResourceBytes);
        }
        // Where the loader puts it, and elsewhere so that every relocation is applied.
        FUZZ_CHECK(image.size_of_image() <= host::limits::kImageBytes);
        FUZZ_CHECK(image.map_at(image.preferred_base()).size() == image.size_of_image());
        FUZZ_CHECK(image.map_at(image.preferred_base() ^ 0x10000000u).size() == image.size_of_image());
    } catch (const host::HostError&) {
    }
    return 0;
}
