// A bad command line or script line: gaugehost exits with code 2 and prints it as one line.
#pragma once

#include <stdexcept>

namespace host::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host::cli
