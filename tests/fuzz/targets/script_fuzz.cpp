// Any text as a run script: a step for each good line, or one InputError naming the first bad
// line by its number; nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "host/base/input_error.h"
#include "host/engine/script.h"
#include "tests/fuzz/targets/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::string refusal;
    std::size_t steps = 0;
    try {
        steps = gaugehost::parse_script(in, "script.txt").size();
    } catch (const host::InputError& e) {
        refusal = e.what();
        FUZZ_CHECK(!refusal.empty());
    }
    // Line by line, the same lines are taken and the same one refused.
    std::istringstream lines(text);
    std::size_t taken = 0;
    int bad_line = 0;
    int number = 1;
    for (std::string line; bad_line == 0 && std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        gaugehost::Step step;
        try {
            if (gaugehost::parse_script_line(line, number, step)) ++taken;
        } catch (const host::InputError&) {
            bad_line = number;
        }
    }
    if (bad_line != 0) FUZZ_CHECK(refusal.starts_with("script.txt:" + std::to_string(bad_line) + ": "));
    else FUZZ_CHECK(refusal.empty() && taken == steps);
    return 0;
}
