// gaugehost: loads a gauge module, runs it as the panel host would, prints and draws it, or
// flies it live in a browser. See `gaugehost help`.
#include <iostream>

#include "host/app/commands.h"

int main(int argc, char** argv) { return gaugehost::gaugehost_main({argv + 1, argv + argc}, std::cout, std::cerr); }
