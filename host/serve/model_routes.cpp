/*
 * Turns a few HTTP requests into calls on one shared PanelSession, and answers in JSON. Each
 * handler checks its request first and throws a Refusal on bad input; the guard passed in turns
 * that into a status and a line of text. The handlers hold the session by reference, so it must
 * outlive the server they are registered on.
 */
#include "host/serve/model_routes.h"

#include <nlohmann/json.hpp>

namespace host::serve {
namespace {

using nlohmann::json;

Refusal bad(const std::string& why) { return Refusal(Refusal::Reason::bad_input, why); }

// The body of a control post: a JSON object with just the fields named (and the page's id and
// sequence number, which every post of the page carries).
json control_body(const httplib::Request& req, std::initializer_list<const char*> fields) {
    // With exceptions off, a parse failure yields a discarded value, so malformed text and a JSON
    // array end in the same refusal. An empty body is refused too: a post without fields still has
    // to send {}.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw bad("the body must be a JSON object");
    for (const auto& [key, value] : body.items()) {
        // With fields {"paused"}, a body {"paused": true, "seq": 7} passes, while {"pause": true}
        // is refused by name instead of being silently ignored.
        bool known = key == "client" || key == "seq";
        for (const char* f : fields) known = known || key == f;
        if (!known) throw bad("unknown field \"" + key.substr(0, 40) + "\"");
    }
    return body;
}

void reply(httplib::Response& res, const json& body) { res.set_content(body.dump(), "application/json"); }

}  // namespace

void add_model_routes(httplib::Server& s, PanelSession& session, const RouteGuard& guarded) {
    s.Post("/api/clock", guarded([&session](const httplib::Request& req, httplib::Response& res) {
        json body = control_body(req, {"paused"});
        auto paused = body.find("paused");
        if (paused == body.end() || !paused->is_boolean()) throw bad("field \"paused\" must be true or false");
        session.set_paused(paused->get<bool>());
        // Answers with the state read back from the session, not with the value posted.
        reply(res, {{"paused", session.paused()}});
    }));

    s.Post("/api/step", guarded([&session](const httplib::Request& req, httplib::Response& res) {
        // Called for its checks alone; the parsed body is not needed.
        control_body(req, {});
        if (!session.paused()) throw Refusal(Refusal::Reason::conflict, "the clock is running: pause it to step");
        session.step();
        reply(res, {{"tick", session.model().ticks()}});
    }));

    s.Post("/api/reset", guarded([&session](const httplib::Request& req, httplib::Response& res) {
        control_body(req, {});
        session.reset();
        reply(res, {{"reset", true}});
    }));

    s.Get("/api/model.json", guarded([&session](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"gaugehost-model.json\"");
        res.set_content(session.save(), "application/json");
    }));

    s.Post("/api/model.json", guarded([&session](const httplib::Request& req, httplib::Response& res) {
        // The body goes in unparsed and skips control_body, whose field list would refuse the keys
        // of a saved model.
        session.restore(req.body);
        reply(res, {{"restored", true}});
    }));
}

}  // namespace host::serve
