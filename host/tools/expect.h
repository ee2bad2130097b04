// `gaugehost run --expect SAVED`: the run's output compared, line by line as it is printed,
// with a saved one, so a recorded session is a regression test.
#pragma once

#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace gaugehost {

// A stream buffer that compares what is written to it with `saved`; keeps only the first
// difference, so a long run costs no more memory than the saved output.
class ExpectedOutput : public std::streambuf {
public:
    explicit ExpectedOutput(const std::string& saved);

    // After the run: nullopt when the output was the saved one; otherwise one line,
    // "frame 3: gauge01 #1 string (110,63): expected \"118.50\" -> 13, got \"121.90\" -> 13".
    std::optional<std::string> difference();
    int lines() const { return static_cast<int>(done_); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void line_ended();
    void note_frame(const std::string& saved);
    std::vector<std::string> saved_;
    std::size_t done_ = 0;  // saved lines matched so far
    std::string line_;      // the output line being written
    std::string frame_ = "before the first frame";
    std::string where_ = frame_;  // the frame, or a draw after it, that the lines belong to
    std::optional<std::string> difference_;
};

// The message for one differing line; `expected` or `got` empty means the run ended there.
std::string describe_difference(const std::string& where, const std::optional<std::string>& expected,
                                const std::optional<std::string>& got);

}  // namespace gaugehost
