// gaugehost: loads a gauge module, runs it as the panel host would, prints and draws it.
// See `gaugehost help`.
#include <iostream>

#include "host/tools/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return gaugehost::gaugehost_main(args, std::cout, std::cerr);
}
