// Reading a whole file someone named on the command line: only a regular file, only up to a
// bound. A directory, a device such as /dev/zero behind a link, or a pipe would never end or
// say nothing useful.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Throws HostError "PATH: ..." naming `what` ("module file", "script") when the file cannot
// be opened, is not a regular file or holds more than `max_bytes`.
std::vector<uint8_t> read_bounded_file(const std::string& path, uint64_t max_bytes, const std::string& what);

}  // namespace host
