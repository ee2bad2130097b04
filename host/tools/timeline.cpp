/*
 * Reads a script into steps, counts the frames they draw, and finds where one run of them stops
 * matching another. A StateTally folds the key events of one engine into a count and a digest per
 * gauge, and leaves the element views to be read from that engine. At a step boundary two tallies
 * go to the same Tracker, which opens, keeps or closes one difference per slot; after the last
 * boundary first() gives the earliest still open. Gauges are paired by index, so both engines must
 * hold the same ones in the same order.
 */
#include "host/tools/timeline.h"

#include <sstream>

#include "host/base/bounded_file.h"
#include "host/base/hex.h"
#include "host/engine/script.h"
#include "host/limits.h"

namespace gaugehost::timeline {

std::vector<Step> read_script(const std::string& path) {
    std::vector<uint8_t> bytes = host::read_bounded_file(path, host::limits::kScriptFileBytes, "script");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return parse_script(in, path);
}

uint64_t frames_of(const Step& step) {
    switch (step.kind) {
        // A frame step draws as many frames as its count, so "frame 5" adds 5, while advance and
        // render add one each. A draw step redraws a gauge between frames and falls to the default
        // of 0.
        case Step::Kind::frame:
            return static_cast<uint64_t>(step.count);
        case Step::Kind::advance:
        case Step::Kind::render:
            return 1;
        default:
            return 0;
    }
}

uint64_t frames_in(const std::vector<Step>& steps) {
    uint64_t n = 0;
    for (const Step& s : steps) n += frames_of(s);
    return n;
}

void check_steps(const host::engine::PanelEngine& engine, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        try {
            engine.check(step);
        } catch (const InputError& e) {
            // The engine's message alone does not say which step was refused, so the step's own
            // words go in front. The first bad step ends the check.
            throw InputError(describe(step) + ": " + e.what());
        }
    }
}

StateTally::StateTally(const host::engine::PanelEngine& engine) : engine_(engine), keys_(engine.size()) {}

void StateTally::events(std::size_t gauge, const std::vector<host::KeyEvent>& keys,
                        const std::vector<host::SoundRequest>&) {
    Keys& k = keys_[gauge];
    for (const host::KeyEvent& e : keys) {
        // FNV-1a over id and value: order and repeats count.
        for (uint64_t word : {uint64_t{e.id}, uint64_t{e.value}}) k.digest = (k.digest ^ word) * 0x100000001B3ull;
        ++k.count;
        // Kept only for keys_words(): equality looks at count and digest, so the last event never
        // decides whether two runs match.
        k.last = e;
    }
}

namespace {

// How the log writes element `e` of gauge `i`, with the control over it when one is.
std::pair<std::string, std::string> element_words(const StateTally& t, std::size_t i, std::size_t e) {
    const host::engine::PanelEngine& engine = t.engine();
    const host::GaugeHost& gauge = *engine.gauge(i).host;
    const host::ElementInfo& info = gauge.elements()[e];
    std::string name = (engine.name(i).empty() ? "" : engine.name(i) + " ") + "#" + std::to_string(e) + " " +
                       host::kind_name(info.kind) + " (" + std::to_string(info.x) + "," + std::to_string(info.y) + ")";
    // The first area that both covers the element's point and has a control name gives the name;
    // an unnamed area on top is passed over.
    const auto& areas = gauge.mouse_list();
    for (std::size_t a = 0; a < areas.size(); ++a)
        if (areas[a].contains(info.x, info.y))
            if (std::optional<std::string> control = gauge.control_name(a)) {
                name += " \"" + *control + "\"";
                break;
            }
    const std::vector<host::ElementView>& views = engine.views(i);
    std::string value = "shown";
    // The space after the number keeps element 1 from also matching the line of element 10. An
    // element without a line of its own stays "shown".
    for (const ViewLine& line : view_lines(gauge, views, "", ""))
        if (line.head.rfind("#" + std::to_string(e) + " ", 0) == 0) value = line.value;
    if (e >= views.size()) value = "not drawn";
    return {name, value};
}

std::string keys_words(const StateTally::Keys& k) {
    if (k.count == 0) return "no key event sent";
    return std::to_string(k.count) + " key event" + (k.count == 1 ? "" : "s") + " sent, the last " +
           std::to_string(k.last.id) + " (" + host::hex(k.last.id, {.upper = true}) + ") value " +
           std::to_string(k.last.value);
}

}  // namespace

void Tracker::compare(std::size_t step, const StateTally& got, const StateTally& want) {
    const host::engine::PanelEngine& a = got.engine();
    const host::engine::PanelEngine& b = want.engine();
    std::size_t slot = 0;
    auto note = [&](bool same, auto describe) {
        // Slots are numbered by the order of the note() calls, so each compare() must visit the
        // same elements in the same order. A difference already open keeps its first step; a match
        // clears it. Differing after steps 4 and 5, matching after 6 and differing again after 9
        // leaves 9.
        if (open_.size() <= slot) open_.resize(slot + 1);
        if (same)
            open_[slot].reset();
        else if (!open_[slot])
            open_[slot] = describe();
        ++slot;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::vector<host::ElementView>& va = a.views(i);
        const std::vector<host::ElementView>& vb = b.views(i);
        std::size_t elements = a.gauge(i).host->elements().size();
        for (std::size_t e = 0; e < elements; ++e) {
            // Views can be fewer than elements. With 3 views against 5, element 4 differs because
            // one side lacks it; element 6 is missing from both and counts as the same.
            bool same = (e < va.size()) == (e < vb.size()) && (e >= va.size() || va[e] == vb[e]);
            note(same, [&] {
                auto [name, mine] = element_words(got, i, e);
                return Difference{step, name, mine, element_words(want, i, e).second};
            });
        }
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        note(got.keys(i) == want.keys(i), [&] {
            std::string name = a.name(i).empty() ? std::string("key events") : a.name(i) + " key events";
            return Difference{step, name, keys_words(got.keys(i)), keys_words(want.keys(i))};
        });
}

std::optional<Difference> Tracker::first() const {
    std::optional<Difference> best;
    // On equal steps the lower slot wins, so an element is named before the key events that differ
    // from the same step.
    for (const auto& d : open_)
        if (d && (!best || d->step < best->step)) best = d;
    return best;
}

}  // namespace gaugehost::timeline
