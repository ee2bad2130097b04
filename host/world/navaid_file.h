// The nav.dat text layout open flight simulators and nav databases share (versions 810 and
// 1100), plain or gzip: a header (`I` or `A`, then the version line), one navaid a line, `99`
// at the end. Malformed lines are counted and the first few named, so that one odd row of a
// 30 MB database does not refuse it; a file of another kind is refused whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/world/navaid.h"

namespace host::world {

struct NavaidFile {
    std::vector<Navaid> navaids;
    int version = 0;                   // 810, 1100, ...
    std::size_t malformed = 0;         // lines counted but not read
    std::vector<std::string> problems; // the first few, "FILE:LINE: why"
    std::size_t skipped = 0;           // well-formed rows of kinds the host does not use
};

// Reads `bytes` (gunzipped first when they start with the gzip magic) named `name` in
// messages. Throws HostError, one line "NAME: why", for a file of another kind, one past a
// bound of limits.h (size, navaids, line length) or one without a single navaid.
NavaidFile parse_navaid_file(std::span<const uint8_t> bytes, const std::string& name);
// The same for a file on disk.
NavaidFile read_navaid_file(const std::string& path);

// The made-up world `--world demo` loads: a few VORs, VOR-DMEs, NDBs and a localizer around
// one invented field, in the same layout (version 810).
const std::string& demo_world_text();

}  // namespace host::world
