// A progress line on stderr for a command that may run long (sweep, shrink): none in the first
// second, so a quick run stays quiet, then at most one a second.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace gaugehost {

class Progress {
public:
    Progress(std::ostream& err, std::string command);
    // True when a line is due; the caller then says what it is doing with line().
    bool due() const;
    void line(const std::string& what);
    double seconds() const;  // since the start

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    std::string command_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point next_ = start_ + std::chrono::seconds(1);
};

}  // namespace gaugehost
