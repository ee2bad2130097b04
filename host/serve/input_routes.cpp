// The page's input: the mouse, page values and the supply, the heartbeats of held buttons and
// of the event stream, and the page's goodbye. Input from a page carries the page's client id
// and a sequence number per post; a post older than one already applied to the same control
// is answered but not applied.
#include <nlohmann/json.hpp>

#include "host/serve/event_stream.h"
#include "host/serve/input_order.h"
#include "host/serve/panel_session.h"
#include "host/serve/request_body.h"
#include "host/serve/route.h"

namespace host::serve {
namespace {

using nlohmann::json;

Refusal bad_input(const std::string& why) { return Refusal(Refusal::Reason::bad_input, why); }

void reply(httplib::Response& res, const json& body) { res.set_content(body.dump(), "application/json"); }

void post_mouse(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    SessionMouse& mouse = panel.session.mouse();
    JsonBody body(req);
    int64_t index = body.integer("gauge");
    if (index < 0 || static_cast<uint64_t>(index) >= panel.session.gauge_count())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index));
    const json& action_field = body.field("action");
    if (!action_field.is_string()) throw bad_input("field \"action\" must be \"down\", \"up\" or \"click\"");
    std::string action = action_field.get<std::string>();
    if (action != "down" && action != "up" && action != "click")
        throw bad_input("unknown action \"" + action + "\" (down, up or click)");
    int64_t x = body.integer("x"), y = body.integer("y");
    Sender from = body.sender();
    json answer = {{"applied", false}};
    bool applied = panel.order.apply_if_newest("mouse " + std::to_string(index), from.client, from.seq, [&] {
        if (action == "up") {
            answer["released"] = mouse.release(index, x, y);
            return;
        }
        PressResult pressed = action == "click" ? mouse.click(index, x, y) : mouse.press(index, x, y, from.client);
        answer["dropped"] = pressed.dropped;
        answer["area"] = pressed.area;
        answer["repeat"] = pressed.repeats;
        answer["sounds"] = pressed.sounds;
    });
    answer["applied"] = applied;
    reply(res, answer);
}

void post_set(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    JsonBody body(req);
    int64_t token = body.integer("token");
    double value = body.number("value");
    if (token < 0 || token > 0xFFFFFFFFll) throw bad_input("token " + std::to_string(token) + " is out of range");
    Sender from = body.sender();
    bool applied = panel.order.apply_if_newest("set " + std::to_string(token), from.client, from.seq, [&] {
        panel.session.controls().set(static_cast<uint32_t>(token), value);
    });
    reply(res, {{"token", token}, {"value", value}, {"applied", applied}});
}

void post_supply(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    JsonBody body(req);
    bool on = body.boolean("on");
    Sender from = body.sender();
    bool applied =
        panel.order.apply_if_newest("supply", from.client, from.seq, [&] { panel.session.controls().set_supply(on); });
    reply(res, {{"supply", on}, {"applied", applied}});
}

// While a button is down the page says it is still there; a page leaving ends its holds.
void post_heartbeat(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    panel.session.mouse().heartbeat(JsonBody(req).sender().client);
    res.set_content("{}", "application/json");
}

// The page read its stream up to a ping: the stream keeps its slot.
void post_events_ack(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    JsonBody body(req);
    Sender from = body.sender();
    int64_t ping = body.integer("ping");
    if (ping < 1) throw bad_input("field \"ping\" must be positive");
    reply(res, {{"acked", panel.streams.answer(from.client, static_cast<uint64_t>(ping))}});
}

void post_release(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    reply(res, {{"released", panel.session.mouse().release_owner(JsonBody(req).sender().client)}});
}

constexpr Route kInputRoutes[] = {
    {Route::Method::post, "/api/mouse", post_mouse},
    {Route::Method::post, "/api/set", post_set},
    {Route::Method::post, "/api/supply", post_supply},
    {Route::Method::post, "/api/heartbeat", post_heartbeat},
    {Route::Method::post, "/api/events/ack", post_events_ack},
    {Route::Method::post, "/api/release", post_release, Route::Body::json_or_beacon},
};

}  // namespace

std::span<const Route> input_routes() { return kInputRoutes; }

}  // namespace host::serve
