// The engine's observer behind `run` and `render`: what `run` prints of each step, handed on
// line by line to a LogSink (nothing for `render`), and the warnings both print at the end:
// clicks that reach nothing, releases with nothing held, elements that could not be drawn.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "host/engine/panel_engine.h"
#include "host/tools/log_lines.h"

namespace gaugehost {

class RunPrinter : public host::engine::StepObserver {
public:
    // `log`: where frames, clicks, key events and sounds go (nullptr: nowhere).
    RunPrinter(const host::engine::PanelEngine& engine, LogSink* log, std::ostream& warnings)
        : engine_(engine), log_(log), warnings_(warnings) {}

    void frame_begins(int frame, double tick) override;
    void draw_begins(std::size_t gauge, double tick) override;
    void views(std::size_t gauge, const std::vector<host::ElementView>& views) override;
    void events(std::size_t gauge, const std::vector<host::KeyEvent>& keys,
                const std::vector<host::SoundRequest>& sounds) override;
    void pointer(std::size_t gauge, const PointerLine& line, const Step* step) override;
    void released(std::size_t gauge, bool was_held, const Step& step) override;
    void rendered(const std::string& path, const host::render::Image& picture,
                  const std::vector<std::string>& notes) override;

private:
    std::string prefix(std::size_t gauge) const;  // "" alone, "gauge01 " among several

    // What each gauge's elements said last: their views and lines, for the host they came from.
    struct Said {
        const host::GaugeHost* host = nullptr;
        std::vector<host::ElementView> views;
        std::vector<std::optional<LogLine>> lines;
        std::vector<bool> known;
    };

    const host::engine::PanelEngine& engine_;
    LogSink* log_;
    std::vector<Said> said_;
    std::ostream& warnings_;
};

}  // namespace gaugehost
