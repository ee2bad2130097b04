// A script's expect steps as they are checked: a failure is one line on the error stream at
// once (the run goes on), and every one is a case of the run's report.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/engine/panel_engine.h"
#include "host/tools/test_report.h"

namespace gaugehost {

class ExpectTally : public host::engine::StepObserver {
public:
    explicit ExpectTally(std::ostream& err) : err_(err) {}

    void expected(const Step& step, const std::string& subject, const std::optional<std::string>& failure) override;

    const std::vector<TestCase>& cases() const { return cases_; }
    std::size_t failed() const { return failed_; }
    // After the run: HostError "2 of 5 expects failed" when one did.
    void throw_if_failed() const;

private:
    std::ostream& err_;
    std::vector<TestCase> cases_;
    std::size_t failed_ = 0;
};

}  // namespace gaugehost
