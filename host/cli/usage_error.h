// A bad command line: one kind of input the host cannot use. gaugehost exits with code 2 for
// every InputError and prints it as one line.
#pragma once

#include "host/base/input_error.h"

namespace host::cli {

using UsageError = InputError;

}  // namespace host::cli
