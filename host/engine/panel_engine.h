// The one engine behind every command that runs gauges: `run` and `render` (one module,
// several, or a panel.cfg window) and the live panel. It applies steps to one or more
// gauges, with the simulator model behind them when asked, keeps the button each gauge
// holds, and tells its observers what each step did, in the order `gaugehost run` prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/gauge_journal.h"
#include "host/engine/run_log.h"
#include "host/engine/steps.h"
#include "host/engine/variable_track.h"
#include "host/model/sim_model.h"
#include "host/panel/loaded_gauge.h"
#include "host/render/image.h"
#include "host/world/flight.h"

namespace host::render {
class TextRenderer;
struct RenderNote;
}

namespace host::engine {

using gaugehost::Step;

// What the engine tells about the steps it applies, in the order `gaugehost run` prints it.
// Every call comes from inside install() or apply().
class StepObserver {
public:
    virtual ~StepObserver() = default;
    // A step begins: the caller's, or a set/bcd the model published before a frame or a draw.
    virtual void stepped(const Step&) {}
    // Gauge `i` ran a draw pass (a frame or a draw), right after its result came and before the
    // next gauge's is taken: what it shows can be taken at once.
    virtual void drawn(std::size_t /*i*/) {}
    // A frame of every gauge was drawn (`tick`: the first gauge's tick counter); views() follow.
    virtual void frame_begins(int /*frame*/, double /*tick*/) {}
    // One gauge drawn again between frames begins; views() follows.
    virtual void draw_begins(std::size_t /*gauge*/, double /*tick*/) {}
    // What a gauge showed, right after its draw pass.
    virtual void views(std::size_t /*gauge*/, const std::vector<ElementView>&) {}
    // The frame is over: its views, key events and the repeats of held buttons were told.
    virtual void frame_ends() {}
    virtual void events(std::size_t /*gauge*/, const std::vector<KeyEvent>&, const std::vector<SoundRequest>&) {}
    // A key event the model took, with what it changed.
    virtual void model_changed(std::size_t /*gauge*/, const model::EventOutcome&) {}
    // A click, press or hold and what it reached; `step` is null for a held button's repeat.
    virtual void pointer(std::size_t /*gauge*/, const gaugehost::PointerLine&, const Step* /*step*/) {}
    virtual void released(std::size_t /*gauge*/, bool /*was_held*/, const Step&) {}
    // A render step wrote `path`; `notes` are the elements it could not draw.
    virtual void rendered(const std::string& /*path*/, const render::Image&,
                          const std::vector<std::string>& /*notes*/) {}
    // An expect step was checked: what it is about ("gauge00 #2 string (95,101)") and, when it
    // failed, why ("gauge00 #2 string (95,101): expected \"118.50\", got \"118.52\"").
    virtual void expected(const Step& /*step*/, const std::string& /*subject*/,
                          const std::optional<std::string>& /*failure*/) {}
    // A gauge stopped (only with EngineOptions::isolate_failures).
    virtual void failed(std::size_t /*gauge*/, const std::string& /*what*/) {}
    // Who did what in the gauge's last call (only with auditing on), before its events are told.
    virtual void audited(std::size_t /*gauge*/, std::vector<AuditNote> /*notes*/, uint32_t /*dropped*/) {}
};

// A button a press put down: until its release, after every frame it repeats where its area
// asks for it, on the schedule of host/gauge/hold_repeat.h counted in frames.
struct HeldButton {
    int32_t x = 0, y = 0;             // as the press gave them
    std::optional<panel::Point> at;  // the gauge pixel it landed on; none outside the gauge's place
    int area = -1;
    bool repeats = false;  // its area repeats while held
    uint64_t frames = 0;   // frames drawn since the press
};

struct EngineOptions {
    bool model = false;             // the simulator model stands behind the gauges
    // The world behind the radios (run --world): the model answers from it, flown to the
    // model's tick before each frame. Implies the model.
    std::shared_ptr<world::Flight> flight;
    bool isolate_failures = false;  // a gauge whose module fails stops; the others go on
    bool size_every_gauge = false;  // size even a lone gauge (the live panel shows its size)
    // The panel.cfg window's background at its size; without one, several gauges are laid out
    // side by side on black, in the order given.
    std::optional<render::Image> window;
    std::string window_name = "[Window00]";  // for messages naming the gauge lines there are
    std::vector<std::string> placeholders;   // the window's lines drawn as placeholders, for those messages
    // Keep each gauge's journal, so that replace() gives a new build of it the session again.
    bool journal = false;
};

// What a pointer step reached.
struct PointerResult {
    std::optional<panel::Point> at;  // the gauge pixel it reached; none outside its place
    int area = -1;
    bool repeats = false;  // the area repeats while held
    bool failed = false;   // the gauge stopped in the call
};

class PanelEngine {
public:
    // Gauges with a panel.cfg line keep its name; modules given alone are gauge00, gauge01, ...
    // in the order given, and one module alone has no name. Several gauges are sized (throws
    // HostError as panel::size_gauge does).
    PanelEngine(std::vector<panel::LoadedGauge> gauges, EngineOptions options = {});
    ~PanelEngine();
    PanelEngine(const PanelEngine&) = delete;
    PanelEngine& operator=(const PanelEngine&) = delete;

    void observe(StepObserver* observer) { observers_.push_back(observer); }

    void install();  // service codes 0 to 5 on every gauge, in order
    // The one place a step is applied. Throws InputError for a step that does not fit these
    // gauges, HostError when a module fails (unless failures are isolated).
    PointerResult apply(const Step& step);
    // Throws the InputError apply would for a step this engine cannot take (a gauge line it
    // lacks, a pointer step that names none among several), before anything runs.
    void check(const Step& step) const;

    std::size_t size() const { return gauges_.size(); }
    panel::LoadedGauge& gauge(std::size_t i) { return gauges_[i].loaded; }
    const panel::LoadedGauge& gauge(std::size_t i) const { return gauges_[i].loaded; }
    // How steps and logs name gauge `i`: "gauge01", or "" for a lone gauge.
    const std::string& name(std::size_t i) const { return gauges_[i].name; }
    // The gauge a step names ("gauge01", any case); throws InputError naming the lines there are.
    std::size_t index_of(const std::string& name) const;
    // The gauge's views of its last draw pass, and how many draw passes it ran (frames and draws).
    const std::vector<ElementView>& views(std::size_t i) const { return gauges_[i].views; }
    uint64_t draws(std::size_t i) const { return gauges_[i].draws; }
    const std::optional<HeldButton>& held(std::size_t i) const { return gauges_[i].held; }
    const std::string& failure(std::size_t i) const { return gauges_[i].failure; }
    // The gauge pixel that (x, y) reaches on gauge `i`, the one mapping of a step's or a page's
    // point: through the gauge's place in the window, or its own pixels; nullopt outside them.
    std::optional<panel::Point> reach(std::size_t i, int64_t x, int64_t y) const;
    // Stops a gauge as a failed module call does (isolated failures only); its decoded bitmaps
    // are let go, and it keeps the views of its last draw pass.
    void stop(std::size_t i, const std::string& what);
    // Gauge `i` becomes `fresh`, a new load of its module, once it has proven itself: sized,
    // installed, given the values the others hold, run for limits::kTrialFrames frames and every
    // element drawn with every bitmap one may show; then it takes the old one's place, which it
    // returns (its button let go, a failure forgotten), and the model hears what it sent as it
    // came up. Draw passes go on counting. Throws HostError naming the step, and leaves the old
    // gauge as it was, when the new one fails anywhere in that.
    // With a journal, a new build of the same gauge (by name) is first given the old one's
    // session, so it stands as the old one did; the model heard all that from the old one, so
    // nothing it sends before it takes the place reaches it. `replayed` says what was given.
    panel::LoadedGauge replace(std::size_t i, panel::LoadedGauge fresh, GaugeJournal::Replayed* replayed = nullptr);
    int frames() const { return frames_; }
    // From the next frame on, each frame first takes the track's next row (before a ramp's or a
    // hold-value's value, which win on a variable both set).
    void follow(VariableTrack track);
    // Every gauge notes who did what from now on (a gauge that takes another's place too), and
    // observers hear it through audited().
    void set_audit(bool on);
    bool audit() const { return audit_; }

    model::SimModel* model() { return model_ ? &*model_ : nullptr; }
    const model::SimModel* model() const { return model_ ? &*model_ : nullptr; }
    world::Flight* flight() { return options_.flight.get(); }
    const world::Flight* flight() const { return options_.flight.get(); }

    // Where gauge `i` is drawn in the composed picture, in its pixels there.
    render::Rect place(std::size_t i) const;
    // The composed picture of the last views: a lone gauge's own frame, or the window (or the
    // gauges side by side) with each gauge scaled into its place, pure black left out.
    render::Image picture(std::vector<std::string>* notes = nullptr);
    const render::TextRenderer& text() const { return *text_; }

private:
    struct Gauge {
        panel::LoadedGauge loaded;
        std::string name;
        std::optional<HeldButton> held;
        std::vector<ElementView> views;
        uint64_t draws = 0;
        std::string failure;
        render::Rect place;  // in the composed picture
        GaugeJournal journal;  // kept only with EngineOptions::journal
    };

    // A variable a ramp or hold-value step drives, frame by frame.
    struct Drive {
        uint32_t token = 0;
        double from = 0, to = 0;
        int ticks = 1, done = 0;
        std::optional<double> restore;  // hold-value: what it was
    };

    void lay_out();
    void feed();
    void settle();
    void drive(const Step& step);
    void undrive(uint32_t token);
    void expect(const Step& step);
    std::size_t target_of(const std::string& written) const;
    std::optional<model::HostValue> current(uint32_t token) const;
    void check_named(const Step& step) const;
    void set_all(uint32_t token, double value);
    void publish();
    void frame();
    void draw(std::size_t i);
    PointerResult pointer(const Step& step);
    PointerResult held_for(const Step& step);
    void release(const Step& step);
    void render(const std::string& path);
    render::Image face_of(Gauge& g, std::vector<render::RenderNote>& drawn);
    void repeat_held();
    void report_events(std::size_t i);
    void tell_events(std::size_t i, const std::vector<KeyEvent>& keys, const std::vector<SoundRequest>& sounds);
    std::optional<panel::Point> aim(std::size_t i, int32_t x, int32_t y) const;
    gaugehost::PointerLine pointer_line(std::size_t i, const std::string& verb, int32_t x, int32_t y,
                                        std::optional<panel::Point> at, int area) const;
    // Runs a module call of gauge `i`; false when it failed and the gauge stopped.
    template <class F>
    bool call(std::size_t i, F fn);

    std::vector<Gauge> gauges_;
    EngineOptions options_;
    std::optional<model::SimModel> model_;
    std::map<uint32_t, model::HostValue> published_;  // what the model last published
    std::unique_ptr<render::TextRenderer> text_;
    render::Image canvas_;  // the window's background, or black under gauges side by side
    std::vector<StepObserver*> observers_;
    int frames_ = 0;
    std::vector<Drive> drives_;
    std::optional<VariableTrack> track_;
    std::size_t track_row_ = 0;
    std::vector<uint32_t> recent_keys_;  // distinct, sent since the last step other than an expect
    bool audit_ = false;
};

// Applies each step in order; an error names the step it came from.
void apply_steps(PanelEngine& engine, const std::vector<Step>& steps);

}  // namespace host::engine
