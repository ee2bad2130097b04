// The page's controls over the session as a whole: the model clock paused and stepped, the
// model reset, downloaded as a JSON file and loaded back.
//   POST /api/clock {"paused": true|false}   POST /api/step {}   POST /api/reset {}
//   GET /api/model.json (the saved model)      POST /api/model.json (a saved model, taken back)
#include <nlohmann/json.hpp>

#include "host/serve/panel_session.h"
#include "host/serve/request_body.h"
#include "host/serve/route.h"

namespace host::serve {
namespace {

using nlohmann::json;

void reply(httplib::Response& res, const json& body) { res.set_content(body.dump(), "application/json"); }

// A control post is a JSON object with just the fields named (and the page's id and sequence
// number, which every post of the page carries).
void post_clock(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    SessionClock& clock = panel.session.clock();
    JsonBody body(req);
    body.only({"paused"});
    clock.set_paused(body.boolean("paused"));
    reply(res, {{"paused", clock.paused()}});
}

void post_step(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    SessionClock& clock = panel.session.clock();
    JsonBody(req).only({});
    if (!clock.paused()) throw Refusal(Refusal::Reason::conflict, "the clock is running: pause it to step");
    clock.step();
    reply(res, {{"tick", panel.session.model().ticks()}});
}

void post_reset(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    JsonBody(req).only({});
    panel.session.controls().reset();
    reply(res, {{"reset", true}});
}

void get_saved_model(PanelParts& panel, const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"gaugehost-model.json\"");
    res.set_content(panel.session.controls().save(), "application/json");
}

// The body is the saved model itself, read strictly by model_snapshot.h.
void post_saved_model(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    panel.session.controls().restore(req.body);
    reply(res, {{"restored", true}});
}

constexpr Route kModelRoutes[] = {
    {Route::Method::post, "/api/clock", post_clock},
    {Route::Method::post, "/api/step", post_step},
    {Route::Method::post, "/api/reset", post_reset},
    {Route::Method::get, "/api/model.json", get_saved_model},
    {Route::Method::post, "/api/model.json", post_saved_model},
};

}  // namespace

std::span<const Route> model_routes() { return kModelRoutes; }

}  // namespace host::serve
