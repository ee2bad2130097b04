// gaugehost as a function, so tests can run it in-process: returns the exit code
// (0 done, 1 runtime failure, 2 usage) and prints failures as one line on `err`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace gaugehost {

int gaugehost_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace gaugehost
