// Text from a module, a file or the command line on its way into one error line: printable
// ASCII only, every other byte as \xNN, long pieces cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/limits.h"

namespace host {

// `text` escaped, cut after `max` bytes of it with "..." and the full length.
std::string printable(std::string_view text, std::size_t max = limits::kQuotedBytes);

// A whole message as one terminal line: escaped, at most limits::kErrorLineBytes long.
std::string error_line(std::string_view message);

}  // namespace host
