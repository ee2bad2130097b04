// What sweep and shrink share: a script read as run reads it, its frames counted, and the
// gauges' state at a step boundary held against another run's, element by element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/panel_engine.h"

namespace gaugehost::timeline {

// The script as `run` reads it, within limits::kScriptFileBytes; InputError at a bad line.
std::vector<Step> read_script(const std::string& path);

// The frames a step draws (frame N, advance, render), and a script's.
uint64_t frames_of(const Step& step);
uint64_t frames_in(const std::vector<Step>& steps);

// Every step checked against the engine's gauges before any runs (InputError naming it).
void check_steps(const host::engine::PanelEngine& engine, const std::vector<Step>& steps);

// The key events each gauge of an engine sent so far, as a count, a digest and the last, and
// its views through the engine: the state a sweep compares.
class StateTally : public host::engine::StepObserver {
public:
    explicit StateTally(const host::engine::PanelEngine& engine);
    void events(std::size_t gauge, const std::vector<host::KeyEvent>& keys,
                const std::vector<host::SoundRequest>& sounds) override;

    struct Keys {
        uint64_t count = 0, digest = 0;
        host::KeyEvent last;
        bool operator==(const Keys& o) const { return count == o.count && digest == o.digest; }
    };
    const host::engine::PanelEngine& engine() const { return engine_; }
    const Keys& keys(std::size_t gauge) const { return keys_[gauge]; }

private:
    const host::engine::PanelEngine& engine_;
    std::vector<Keys> keys_;
};

// Where one element (or a gauge's key events) began to differ and never matched again.
struct Difference {
    std::size_t step = 0;  // the step after which it was first seen, counted from 0
    std::string what;      // "gauge01 #6 icon (125,31)", with its control's name if one lies over it
    std::string got, want;
};

// Follows one run against the reference over the step boundaries where both drew the same
// last frame. Keeps only one difference an element, so its memory does not grow with the script.
class Tracker {
public:
    void compare(std::size_t step, const StateTally& got, const StateTally& want);
    // The difference still open at the end that began earliest; none when the runs end alike.
    std::optional<Difference> first() const;

private:
    std::vector<std::optional<Difference>> open_;  // elements of every gauge, then each gauge's key events
};

}  // namespace gaugehost::timeline
