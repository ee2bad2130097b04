/*
 * Prints progress lines with the time elapsed; line() does not check due() itself, so the caller
 * asks first, and each printed line puts the next one off by a second from then.
 */
#include "host/tools/progress.h"

#include <cstdio>

namespace gaugehost {

Progress::Progress(std::ostream& err, std::string command) : err_(err), command_(std::move(command)) {}

bool Progress::due() const { return Clock::now() >= next_; }

double Progress::seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void Progress::line(const std::string& what) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.0f s", seconds());
    err_ << command_ << ": " << what << " (" << elapsed << ")\n" << std::flush;
    next_ = Clock::now() + std::chrono::seconds(1);
}

}  // namespace gaugehost
