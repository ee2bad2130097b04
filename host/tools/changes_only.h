// `gaugehost run --changes`: the run's log with every block of element lines after the first
// frame cut to the lines that differ from what the same element said last; every other line
// (frame and draw lines, clicks, key events, sounds, pictures written) passes as it is.
#pragma once

#include <map>
#include <set>
#include <string>

#include "host/tools/log_lines.h"

namespace gaugehost {

// A sink in front of `next`; end() says what the last block left to say.
class ChangesOnly : public LogSink {
public:
    explicit ChangesOnly(LogSink& next) : next_(next) {}
    void line(const LogLine& line) override;
    void end() override;

private:
    void block_ended();

    struct Last {
        std::string text;  // the element's last line
        std::size_t gauge = 0;
        std::string name;  // the element in words
    };

    LogSink& next_;
    bool first_frame_done_ = false;
    bool in_frame_ = false;  // the block open is a frame (not a draw)
    bool in_block_ = false;
    std::size_t block_gauge_ = 0;       // a draw's gauge
    std::map<std::string, Last> last_;  // element as printed -> its last line, in the order printed elements sort
    std::set<std::string> listed_;      // elements the open block listed
};

}  // namespace gaugehost
