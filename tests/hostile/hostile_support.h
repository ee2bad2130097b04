// Hostile inputs made from a good module: a copy of dist/NAME.gau with bytes patched at
// places found through its own records, and the gaugehost binary run on it with a watch on
// time and memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/gauge/gauge_host.h"
#include "host/pe/pe_image.h"

namespace hostile {

// Where things are in the good module, read once by loading it in-process.
struct ModuleMap {
    uint32_t base = 0;               // preferred image base
    uint32_t entry = 0;              // entry point address
    uint32_t gauge = 0;              // gauge header address
    uint32_t mouse_list = 0;         // first mouse record
    std::vector<host::MouseArea> mouse;
    std::vector<host::ElementInfo> elements;
};

class PatchedModule {
public:
    explicit PatchedModule(const std::string& name = "Brevanolis");

    const host::pe::Image& image() const { return image_; }
    const ModuleMap& map() const { return map_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

    // File offset of a virtual address inside a section's file data; fails the test if none.
    std::size_t offset_of(uint32_t address) const;
    void put(uint32_t address, const std::vector<uint8_t>& code);
    void put32(uint32_t address, uint32_t value);
    void put_at_offset32(std::size_t offset, uint32_t value);
    // The IAT slot address of an import, e.g. "PlaySoundA".
    uint32_t import_slot(const std::string& name) const;
    // A mouse area with a handler of its own, and a point inside it.
    const host::MouseArea& handled_area() const;

    std::string write(const std::filesystem::path& path) const;

private:
    std::vector<uint8_t> bytes_;
    host::pe::Image image_;
    ModuleMap map_;
};

struct Outcome {
    int exit_code = -1;   // 128 + signal when it was killed
    std::string out, err;
    bool killed = false;  // by this test, after `limit_seconds`: it did not end by itself
    int limit_seconds = 0;
    long max_rss_kib = 0; // the largest process of the run, the worker included
};

// Runs build's gaugehost with `args` until it ends; kills it if it has not after
// `limit_seconds`, long enough for a sanitizer build on a busy two-core machine.
Outcome run_gaugehost(const std::vector<std::string>& args, int limit_seconds = 300);

// The run ended by itself: the host's own bounds stopped whatever the module did.
void expect_ended_by_itself(const Outcome& o);

// The contract for every bad input: it ends by itself with its exit code and one printable
// line, and stays small.
void expect_one_line_failure(const Outcome& o, int exit_code, const std::string& needle);

}  // namespace hostile
