// Longer differential runs: fuzz_gauges [--module NAME] [--steps N] [--seed S] [--seeds K] [--trace]
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/fuzz/differential.h"

// Exits with 0 when every run agreed, 1 after a mismatch or an exception from a run, and 2 for bad
// arguments.
int main(int argc, char** argv) {
    std::vector<std::string> modules;
    std::size_t steps = 100000;
    uint64_t seed = 1, seeds = 1;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Captures i by reference and advances it, so the loop does not read the value as another
        // option. It exits directly because a lambda cannot return from main.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "fuzz_gauges: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (arg == "--module") modules.push_back(value());
            else if (arg == "--steps") steps = std::stoull(value());
            else if (arg == "--seed") seed = std::stoull(value());
            else if (arg == "--seeds") seeds = std::stoull(value());
            else if (arg == "--trace") trace = true;
            else {
                std::cerr << "fuzz_gauges: unknown argument " << arg << "\n";
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "fuzz_gauges: " << arg << " needs a number\n";
            return 2;
        }
    }
    // The full list applies only when no --module was given; repeating the option adds modules.
    if (modules.empty()) modules = {GAUGE_MODULE_NAMES};
    auto backends = testing_support::all_backends();
    int failures = 0;
    for (const std::string& module : modules) {
        // Seeds are consecutive: --seed 5 --seeds 3 runs 5, 6 and 7.
        for (uint64_t s = seed; s < seed + seeds; ++s) {
            fuzz::Outcome outcome;
            try {
                outcome = fuzz::run_differential(module, testing_support::Backend::native, backends.back(), s,
                                                 steps, trace ? &std::cout : nullptr);
            } catch (const std::exception& error) {
                // An exception ends the whole program, while a mismatch is counted and the next
                // seed still runs.
                std::cerr << "fuzz_gauges: " << error.what() << "\n";
                return 1;
            }
            std::cout << module << " seed " << s << ": " << outcome.steps_run << " steps, "
                      << (outcome.mismatch.empty() ? "agreed" : "MISMATCH " + outcome.mismatch) << "\n";
            failures += outcome.mismatch.empty() ? 0 : 1;
        }
    }
    // Folded to 0 or 1 because a raw count could be cut to eight bits by the system, turning 256
    // failures into success.
    return failures == 0 ? 0 : 1;
}
