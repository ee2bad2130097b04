// Checks a built .gau against what the simulator's loader and panel system need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace release {

struct BitmapSpec {
    uint32_t id;
    int32_t width, height;
    uint16_t bits_per_pixel;
};

struct ModuleSpec {
    std::string file_name;  // the export directory's library name
    std::vector<BitmapSpec> bitmaps;
};

const ModuleSpec& radio_stack_spec();
const ModuleSpec& adf_transponder_spec();

// Every property the module breaks, one line each; empty when it passes. The checks any
// module must pass are host/inspect's, the ones `gaugehost info --check` runs.
std::vector<std::string> check_module(const std::string& path, const ModuleSpec& spec);

}  // namespace release
