/*
 * Turns a PanelState into the JSON the page reads, in two parts: layout, which describes gauges
 * and variables, and live, which holds their current values. layout_json and live_json give one
 * part each, while state_json merges both into one text, so the same helpers feed all three.
 * for_each_var decides which variables appear, which keeps both parts listing the same ones for
 * the same state. changed_members cuts a JSON object down to what differs from an earlier one.
 */
#include "host/serve/state_json.h"

#include "host/base/hex.h"
#include "host/serve/world_json.h"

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

json gauge_layout(std::size_t i, const GaugeState& g) {
    json areas = json::array();
    // Bound by position, so these names must follow the member order of the area type.
    for (const auto& [index, m, name, place] : g.areas)
        areas.push_back({{"index", index}, {"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height},
                         {"cursor", m.cursor}, {"repeat", m.repeats()}, {"name", name}, {"place", rect_json(place)}});
    return {{"index", i},           {"name", g.name},      {"label", g.label},   {"file", g.file},
            {"runtime", g.runtime}, {"width", g.width},    {"height", g.height}, {"line", g.line},
            {"place", rect_json(g.place)}, {"areas", areas}};
}

json gauge_live(const GaugeState& g) {
    json texts = json::array();
    for (const GaugeState::Text& t : g.texts)
        texts.push_back({{"element", t.element}, {"token", t.token}, {"text", t.text}, {"hidden", t.hidden},
                         {"in_sight", t.in_sight}});
    // Stays null when nothing is held, and also when the held press has no point.
    json held = nullptr;
    // In the gauge's own pixels, where the press landed.
    if (g.held && g.held->at)
        held = {{"x", g.held->at->x}, {"y", g.held->at->y}, {"area", g.held->area}, {"repeat", g.held->repeats}};
    return {{"frame", g.frame}, {"frames", g.frames}, {"failure", g.failure}, {"texts", texts}, {"held", held}};
}

// The variables the page shows, in table order: every row but the key events that has a value.
template <typename Fn>
void for_each_var(const SimModel& model, Fn fn) {
    auto values = model.values();
    for (const ModelRow& row : model_table()) {
        if (row.trigger == Trigger::key_event) continue;
        // One row a token: the world's where it gives it, the page's otherwise.
        bool world_row = row.trigger == Trigger::world || row.trigger == Trigger::world_control;
        // With no world, world rows are dropped and the others stay. With one, world rows stay and
        // another row is dropped only if from_world says the world gives its token.
        if (world_row != model.world() && (world_row || model.from_world(row.id))) continue;
        auto it = values.find(row.id);
        // A row without a value is skipped, so a variable can be missing until something first
        // sets it.
        if (it != values.end()) fn(row, it->second);
    }
}

json var_layout(const ModelRow& row) {
    bool settable = row.trigger == Trigger::page || row.trigger == Trigger::world_control;
    json v = {{"token", row.id}, {"name", row.name}, {"what", row.what},
              {"settable", settable}, {"flag", row.op == Op::set_flag}};
    // Other rows carry no min or max, so a reader must look at settable first.
    if (settable) {
        v["min"] = row.lo;
        v["max"] = row.hi;
    }
    return v;
}

json var_live(const SimModel& model, const ModelRow& row, const HostValue& value) {
    json v = {{"text", model.describe(row.id)}};
    // Exactly one of bcd and value is present: a BCD word goes out as upper-case hex text, so its
    // digits can be read directly, and anything else as a number.
    if (value.bcd) v["bcd"] = hex(value.word, {.upper = true});
    else v["value"] = value.number;
    return v;
}

json streams_json(const ServerFacts& facts) { return {{"open", facts.streams_open}, {"max", facts.streams_max}}; }

json audit_json(const AuditPane& a) {
    json frames = json::array(), flags = json::array();
    for (const AuditPane::Frame& f : a.frames)
        frames.push_back({{"frame", f.frame}, {"clicked", f.clicked}, {"lines", f.lines}});
    for (const AuditPane::Flag& f : a.flags)
        flags.push_back({{"flag", f.flag}, {"gauge", f.gauge}, {"what", f.what}, {"detail", f.detail},
                         {"count", f.count}, {"first_frame", f.first_frame}});
    return {{"frames", frames}, {"flags", flags}, {"more_flags", a.more_flags}, {"audited", a.audited}};
}

json recording_json(const RecordingStatus& r) {
    return {{"ticks", r.frames}, {"stopped", r.stopped}, {"stop_reason", r.stop_reason}};
}

}  // namespace

std::string log_json(const std::vector<LogEntry>& entries) { return log_array(entries).dump(); }

std::string state_json(const PanelState& s, bool with_log, const ServerFacts& facts) {
    json state;
    state["session"] = facts.session;
    state["layout"] = s.layout;
    state["streams"] = streams_json(facts);
    state["tick"] = s.tick;
    state["paused"] = s.paused;
    state["ticks_per_second"] = kTicksPerSecond;
    state["supply"] = s.model.supply();
    state["sounds"] = s.sounds;
    json gauges = json::array();
    for (std::size_t i = 0; i < s.gauges.size(); ++i) {
        json g = gauge_layout(i, s.gauges[i]);
        // The two parts share no key, so update only adds; a key used in both would end up with
        // its live value.
        g.update(gauge_live(s.gauges[i]));
        gauges.push_back(std::move(g));
    }
    state["gauges"] = gauges;
    json vars = json::array();
    for_each_var(s.model, [&](const ModelRow& row, const HostValue& value) {
        json v = var_layout(row);
        v.update(var_live(s.model, row, value));
        vars.push_back(std::move(v));
    });
    state["vars"] = vars;
    state["recording"] = recording_json(s.recording);
    state["audit"] = audit_json(s.audit);
    if (s.world) state["world"] = world_json(*s.world);
    if (with_log) state["log"] = log_array(s.log);
    // dump throws on a string that is not valid UTF-8, so names, texts and log lines must be UTF-8
    // by here.
    return state.dump();
}

json layout_json(const PanelState& s, const ServerFacts& facts) {
    json gauges = json::array();
    for (std::size_t i = 0; i < s.gauges.size(); ++i) gauges.push_back(gauge_layout(i, s.gauges[i]));
    json vars = json::array();
    for_each_var(s.model, [&](const ModelRow& row, const HostValue&) { vars.push_back(var_layout(row)); });
    return {{"session", facts.session}, {"layout", s.layout}, {"ticks_per_second", kTicksPerSecond},
            {"gauges", gauges}, {"vars", vars}};
}

json live_json(const PanelState& s, const ServerFacts& facts) {
    json gauges = json::object();
    // Gauges and variables are keyed by index and token, not put in arrays, so that
    // changed_members can go into them: it compares arrays only as a whole. The first gauge is
    // under "0".
    for (std::size_t i = 0; i < s.gauges.size(); ++i) gauges[std::to_string(i)] = gauge_live(s.gauges[i]);
    json vars = json::object();
    for_each_var(s.model, [&](const ModelRow& row, const HostValue& value) {
        vars[std::to_string(row.id)] = var_live(s.model, row, value);
    });
    json live = {{"session", facts.session}, {"layout", s.layout}, {"streams", streams_json(facts)}, {"tick", s.tick},
                 {"paused", s.paused},       {"supply", s.model.supply()},     {"sounds", s.sounds},
                 {"gauges", gauges},         {"vars", vars},                   {"recording", recording_json(s.recording)},
                 {"audit", audit_json(s.audit)}};
    if (s.world) live["world"] = world_json(*s.world);  // absent without --world: the page as it always was
    return live;
}

// Walks the keys of now, so a key found only in before adds nothing. A before that is no object,
// such as null, gives back all of now. From {"tick": 5, "paused": false} to {"tick": 6, "paused":
// false} the result is {"tick": 6}.
json changed_members(const json& before, const json& now) {
    json out = json::object();
    for (auto it = now.begin(); it != now.end(); ++it) {
        auto was = before.is_object() ? before.find(it.key()) : before.end();
        if (before.is_object() && was != before.end()) {
            if (*was == *it) continue;
            // Two objects are compared member by member: if only the first gauge's frame changes,
            // from 5 to 6, the result is {"gauges": {"0": {"frame": 6}}}.
            if (was->is_object() && it->is_object()) {
                out[it.key()] = changed_members(*was, *it);
                continue;
            }
        }
        // New keys, arrays and plain values are copied whole, so one changed text brings its
        // gauge's full texts array.
        out[it.key()] = *it;
    }
    return out;
}

}  // namespace host::serve
