// Input the host cannot use as given: a bad value, script line, panel.cfg line or request.
// Readers throw it in one line that names where the input came from; only the command line
// turns it into an exit code (2), and the live panel into a refused request.
#pragma once

#include <stdexcept>

namespace host {

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
