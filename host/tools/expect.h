// `gaugehost run --expect SAVED`: the run's lines compared, one by one as the engine's
// observer hands them on, with a saved output, so a recorded session is a regression test.
// Only the saved file is read as a log; what the run says comes with its parts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/tools/log_lines.h"

namespace gaugehost {

// Keeps only the first difference, so a long run costs no more memory than the saved output.
class ExpectedOutput : public LogSink {
public:
    explicit ExpectedOutput(const std::string& saved);

    void line(const LogLine& got) override;

    // After the run: nullopt when the output was the saved one; otherwise one line,
    // "frame 3: gauge01 #1 string (110,63): expected '\"118.50\" -> 13', got '\"121.90\" -> 13'".
    std::optional<std::string> difference();
    int lines() const { return static_cast<int>(done_); }

private:
    void note_frame(const std::string& saved);
    std::vector<std::string> saved_;
    std::size_t done_ = 0;  // saved lines matched so far
    std::string frame_ = "before the first frame";
    std::string where_ = frame_;  // the frame, or a draw after it, that the lines belong to
    std::optional<std::string> difference_;
};

// The message for one differing line; `expected` or `got` empty means the run ended there.
std::string describe_difference(const std::string& where, const std::optional<std::string>& expected,
                                const LogLine* got);

}  // namespace gaugehost
