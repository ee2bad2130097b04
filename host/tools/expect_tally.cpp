#include "host/tools/expect_tally.h"

#include "host/base/host_error.h"
#include "host/base/printable.h"

namespace gaugehost {

void ExpectTally::expected(const Step& step, const std::string& /*subject*/,
                           const std::optional<std::string>& failure) {
    // The case is the step as written, without where it was: the report has fields for that.
    std::string where = location(step);
    TestCase c{
        .name = describe(step).substr(where.size()), .classname = step.source, .file = step.source, .line = step.line};
    if (failure) {
        std::string line = host::error_line(where + *failure);
        err_ << line << "\n";
        c.failure = line;
        ++failed_;
    }
    cases_.push_back(std::move(c));
}

void ExpectTally::throw_if_failed() const {
    if (failed_ == 0) return;
    throw host::HostError(std::to_string(failed_) + " of " + std::to_string(cases_.size()) +
                          (cases_.size() == 1 ? " expect" : " expects") + " failed, each listed above");
}

}  // namespace gaugehost
