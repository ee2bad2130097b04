// `gaugehost run --changes`: the run's log with every block of element lines after the first
// frame cut to the lines that differ from what the same element said last; every other line
// (frame and draw lines, clicks, key events, sounds, pictures written) passes as it is.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>

namespace gaugehost {

// A stream buffer in front of `out`; finish() passes on a last line left without its newline.
class ChangesOnly : public std::streambuf {
public:
    explicit ChangesOnly(std::ostream& out) : out_(out) {}
    void finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void line_ended();
    void block_ended();

    std::ostream& out_;
    std::string line_;
    bool first_frame_done_ = false;
    bool in_frame_ = false;  // the block open is a frame (not a draw)
    bool in_block_ = false;
    std::string block_gauge_;                  // a draw's gauge line; empty for a frame or a lone gauge's draw
    std::map<std::string, std::string> last_;  // element as printed -> its last line
    std::set<std::string> listed_;             // elements the open block listed
};

}  // namespace gaugehost
