// gaugehost: loads a gauge module, runs it as the panel host would, prints and draws it.
// See `gaugehost help`.
#include <iostream>

#include "host/serve/panel_server.h"
#include "host/tools/bench.h"
#include "host/tools/cli.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "serve") return host::serve::serve_main(argc - 1, argv + 1);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "bench")
        return gaugehost::bench_main({args.begin() + 1, args.end()}, std::cout, std::cerr);
    return gaugehost::gaugehost_main(args, std::cout, std::cerr);
}
