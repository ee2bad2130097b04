// What `gaugehost run` prints, as the engine's observer (run_printer.h) hands it on: one line
// at a time with what it is about, so that --changes can cut it and --expect compare it
// without reading the printed text back.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "host/engine/run_log.h"

namespace gaugehost {

struct LogLine {
    enum class Kind { frame, draw, element, other };
    Kind kind = Kind::other;
    std::string text;       // as printed, without its newline
    std::size_t gauge = 0;  // draw, element: the gauge it is about
    std::string head;       // element: the line up to its position, the element as printed
    // What a difference names: the element ("gauge01 #4 icon (362,143)"), "tick" on a frame
    // or draw line, the pointer step ("click gauge01:5,5"); empty: the whole line.
    std::string subject;
    std::string value;  // what the line says of `subject`
};

LogLine frame_log_line(int frame, double tick);
LogLine draw_log_line(std::size_t gauge, const std::string& name, double tick);
LogLine element_log_line(std::size_t gauge, const ViewLine& view);
LogLine pointer_log_line(const PointerLine& pointer);
LogLine other_log_line(std::string text);

// Where the lines go: printed, cut (--changes), compared (--expect).
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void line(const LogLine& line) = 0;
    virtual void end() {}  // the run is over
};

class PrintedLog : public LogSink {
public:
    explicit PrintedLog(std::ostream& out) : out_(out) {}
    void line(const LogLine& line) override { out_ << line.text << "\n"; }

private:
    std::ostream& out_;
};

}  // namespace gaugehost
