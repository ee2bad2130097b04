// A failure of the work itself: a module that does not load or run, a file that cannot be
// read or written. One line that says what went wrong; the command line exits 1 for it.
#pragma once

#include <stdexcept>

namespace host {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
