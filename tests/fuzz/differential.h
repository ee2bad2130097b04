// Differential runs: the same seeded sequence of host actions against two backends,
// comparing everything the host can see after every step (the state words where both run
// in this process).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/backends.h"

namespace fuzz {

struct Outcome {
    std::size_t steps_run = 0;
    std::string mismatch;  // empty when both agreed throughout
};

Outcome run_differential(const std::string& module, testing_support::Backend first,
                         testing_support::Backend second, uint64_t seed, std::size_t steps,
                         std::ostream* trace = nullptr);

// The module's state words, by symbol name.
std::vector<std::string> state_word_names(const std::string& module);

}  // namespace fuzz
