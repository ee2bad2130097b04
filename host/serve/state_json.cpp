#include "host/serve/state_json.h"

#include <nlohmann/json.hpp>

#include "host/base/hex.h"

namespace host::serve {
namespace {

using nlohmann::json;

json log_array(const std::vector<LogEntry>& entries) {
    json log = json::array();
    for (const LogEntry& e : entries)
        log.push_back({{"seq", e.seq}, {"tick", e.tick}, {"kind", e.kind}, {"text", e.text}});
    return log;
}

// A rectangle of window pixels, or null.
json rect_json(const std::optional<render::Rect>& r) {
    if (!r) return nullptr;
    return {{"x", r->x}, {"y", r->y}, {"width", r->width}, {"height", r->height}};
}

}  // namespace

std::string log_json(const std::vector<LogEntry>& entries) { return log_array(entries).dump(); }

std::string state_json(const PanelState& s, bool with_log) {
    json state;
    state["tick"] = s.tick;
    state["paused"] = s.paused;
    state["ticks_per_second"] = kTicksPerSecond;
    state["supply"] = s.model.supply();
    state["sounds"] = s.sounds;
    json gauges = json::array();
    for (std::size_t i = 0; i < s.gauges.size(); ++i) {
        const GaugeState& g = s.gauges[i];
        json areas = json::array();
        for (const auto& [index, m, name, place] : g.areas)
            areas.push_back({{"index", index}, {"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height},
                             {"cursor", m.cursor}, {"repeat", m.repeats()}, {"name", name}, {"place", rect_json(place)}});
        json texts = json::array();
        for (const GaugeState::Text& t : g.texts)
            texts.push_back({{"element", t.element}, {"token", t.token}, {"text", t.text}, {"hidden", t.hidden},
                             {"in_sight", t.in_sight}});
        json held = nullptr;
        // In the gauge's own pixels, where the press landed.
        if (g.held && g.held->at_x)
            held = {{"x", *g.held->at_x}, {"y", *g.held->at_y}, {"area", g.held->area}, {"repeat", g.held->repeats}};
        gauges.push_back({{"index", i},
                          {"name", g.name},
                          {"label", g.label},
                          {"file", g.file},
                          {"runtime", g.runtime},
                          {"width", g.width},
                          {"height", g.height},
                          {"line", g.line},
                          {"place", rect_json(g.place)},
                          {"frame", g.frame},
                          {"frames", g.frames},
                          {"failure", g.failure},
                          {"areas", areas},
                          {"texts", texts},
                          {"held", held}});
    }
    state["gauges"] = gauges;
    json vars = json::array();
    auto values = s.model.values();
    for (const ModelRow& row : model_table()) {
        if (row.trigger == Trigger::key_event) continue;
        auto it = values.find(row.id);
        if (it == values.end()) continue;
        json v = {{"token", row.id}, {"name", row.name}, {"what", row.what}, {"text", s.model.describe(row.id)},
                  {"settable", row.trigger == Trigger::page}, {"flag", row.op == Op::set_flag}};
        if (it->second.bcd) v["bcd"] = hex(it->second.word, {.upper = true});
        else v["value"] = it->second.number;
        if (row.trigger == Trigger::page) {
            v["min"] = row.lo;
            v["max"] = row.hi;
        }
        vars.push_back(v);
    }
    state["vars"] = vars;
    state["recording"] = {{"ticks", s.recording.frames},
                          {"stopped", s.recording.stopped},
                          {"stop_reason", s.recording.stop_reason}};
    if (with_log) state["log"] = log_array(s.log);
    return state.dump();
}

}  // namespace host::serve
