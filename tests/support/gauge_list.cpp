/*
 * Finds a test gauge by exact name with a linear search, and throws when no entry matches.
 */
#include "tests/support/gauge_list.h"

#include <stdexcept>

namespace testing_support {

const TestGauge& test_gauge(std::string_view name) {
    for (const TestGauge& gauge : test_gauges())
        if (gauge.name == name) return gauge;
    throw std::invalid_argument("no listed gauge " + std::string(name));
}

}  // namespace testing_support
