#include "host/serve/model_routes.h"

#include <nlohmann/json.hpp>

#include "host/serve/panel_server.h"

namespace host::serve {
namespace {

using nlohmann::json;

Refusal bad(const std::string& why) { return Refusal(Refusal::Reason::bad_input, why); }

// The body of a control post: a JSON object with just the fields named (and the page's id and
// sequence number, which every post of the page carries).
json control_body(const httplib::Request& req, std::initializer_list<const char*> fields) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw bad("the body must be a JSON object");
    for (const auto& [key, value] : body.items()) {
        bool known = key == "client" || key == "seq";
        for (const char* f : fields) known = known || key == f;
        if (!known) throw bad("unknown field \"" + key.substr(0, 40) + "\"");
    }
    return body;
}

void reply(httplib::Response& res, const json& body) { res.set_content(body.dump(), "application/json"); }

void post_clock(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    PanelSession& session = server.session();
    json body = control_body(req, {"paused"});
    auto paused = body.find("paused");
    if (paused == body.end() || !paused->is_boolean()) throw bad("field \"paused\" must be true or false");
    session.set_paused(paused->get<bool>());
    reply(res, {{"paused", session.paused()}});
}

void post_step(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    PanelSession& session = server.session();
    control_body(req, {});
    if (!session.paused()) throw Refusal(Refusal::Reason::conflict, "the clock is running: pause it to step");
    session.step();
    reply(res, {{"tick", session.model().ticks()}});
}

void post_reset(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    control_body(req, {});
    server.session().reset();
    reply(res, {{"reset", true}});
}

void get_saved_model(PanelServer& server, const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"gaugehost-model.json\"");
    res.set_content(server.session().save(), "application/json");
}

void post_saved_model(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    server.session().restore(req.body);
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
