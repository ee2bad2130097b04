#include "host/serve/panel_server.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "host/render/png_writer.h"
#include "host/serve/assets.h"
#include "host/serve/model_routes.h"
#include "host/serve/recording_routes.h"
#include "host/serve/state_json.h"

#include <span>

namespace host::serve {

using nlohmann::json;

namespace {

constexpr std::size_t kLogShown = 150;  // entries in /api/state

Refusal bad_input(const std::string& why) { return Refusal(Refusal::Reason::bad_input, why); }

void reply_error(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    std::string line = reason;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    res.set_content(line + "\n", "text/plain; charset=utf-8");
}

json parse_body(const httplib::Request& req) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw bad_input("malformed JSON body");
    if (!body.is_object()) throw bad_input("the body must be a JSON object");
    return body;
}

const json& field(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end()) throw bad_input(std::string("missing field \"") + name + "\"");
    return *it;
}

int64_t integer_field(const json& body, const char* name) {
    const json& v = field(body, name);
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<int64_t>(d);
    }
    throw bad_input(std::string("field \"") + name + "\" must be an integer");
}

double number_field(const json& body, const char* name) {
    const json& v = field(body, name);
    if (!v.is_number()) throw bad_input(std::string("field \"") + name + "\" must be a number");
    return v.get<double>();
}

// Who sent an input, and its place in that page's sequence; without both, the input applies
// as it comes (a client that is not the page).
struct Sender {
    std::string client;
    uint64_t seq = 0;
};

Sender sender(const json& body) {
    Sender from;
    if (auto it = body.find("client"); it != body.end()) {
        if (!it->is_string() || !valid_client_id(it->get<std::string>()))
            throw bad_input("field \"client\" must be 1 to 64 letters, digits, '-' or '_'");
        from.client = it->get<std::string>();
    }
    if (body.contains("seq")) {
        int64_t seq = integer_field(body, "seq");
        if (seq < 1) throw bad_input("field \"seq\" must be positive");
        from.seq = static_cast<uint64_t>(seq);
    }
    return from;
}

// The status each reason for refusing a request answers with.
int status_of(Refusal::Reason reason) {
    switch (reason) {
        case Refusal::Reason::unknown_gauge: return 404;
        case Refusal::Reason::not_found: return 404;
        case Refusal::Reason::bad_input: return 400;
        case Refusal::Reason::gauge_stopped: return 409;
        case Refusal::Reason::conflict: return 409;
    }
    return 500;
}

}  // namespace

PanelServer::PanelServer(std::vector<LoadedGauge> gauges, ServeOptions options, std::optional<ServedWindow> window)
    : options_(std::move(options)),
      window_(std::move(window)),
      window_png_(window_ ? render::encode_png(window_->background) : std::vector<uint8_t>{}),
      policy_(options_.bind, options_.allow_hosts),
      session_(std::move(gauges), window_ ? window_->replay : std::string()),
      streams_(session_, stopping_, options_.limits) {
    if (window_)
        for (const std::string& w : window_->warnings) session_.note(w);
    if (!options_.watch.empty()) {
        if (options_.watch.size() != session_.gauge_count()) throw HostError("watch one file for each gauge");
        watch_.emplace(std::move(options_.watch));
    }
    routes();
}

void PanelServer::tick() {
    if (watch_)
        for (ModuleWatch::Change& c : watch_->look(std::chrono::steady_clock::now())) {
            if (c.fresh) session_.replace(c.gauge, std::move(*c.fresh));
            else session_.reload_failed(c.gauge, c.error);
        }
    session_.tick();
}

PanelServer::~PanelServer() { stop(); }

// The server's own routes; the session's controls and its recording add theirs
// (model_routes.h, recording_routes.h).
const Route PanelServer::kRoutes[] = {
    {Route::Method::get, "/api/click.wav", &PanelServer::get_click_wav},
    {Route::Method::get, "/api/state", &PanelServer::get_state},
    {Route::Method::get, "/api/layout", &PanelServer::get_layout},
    {Route::Method::get, "/api/events", &PanelServer::get_events},
    {Route::Method::get, "/api/model", &PanelServer::get_model_table},
    {Route::Method::get, "/api/window", &PanelServer::get_window},
    {Route::Method::get, "/api/window.png", &PanelServer::get_window_png},
    {Route::Method::get, R"(/api/frame/(\d{1,6})\.png)", &PanelServer::get_frame_png},
    {Route::Method::post, "/api/mouse", &PanelServer::post_mouse},
    {Route::Method::post, "/api/set", &PanelServer::post_set},
    {Route::Method::post, "/api/supply", &PanelServer::post_supply},
    {Route::Method::post, "/api/heartbeat", &PanelServer::post_heartbeat},
    {Route::Method::post, "/api/events/ack", &PanelServer::post_events_ack},
    {Route::Method::post, "/api/release", &PanelServer::post_release},
};

void PanelServer::get_click_wav(PanelServer&, const httplib::Request&, httplib::Response& res) {
    const std::string& wav = click_wav();
    res.set_content(wav, "audio/wav");
}

void PanelServer::get_state(PanelServer& server, const httplib::Request&, httplib::Response& res) {
    res.set_content(state_json(server.session_.state(kLogShown), true, server.streams_.facts()), "application/json");
}

void PanelServer::get_layout(PanelServer& server, const httplib::Request&, httplib::Response& res) {
    res.set_content(layout_json(server.session_.state(0), server.streams_.facts()).dump(), "application/json");
}

void PanelServer::get_events(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    server.streams_.serve(req, res);
}

void PanelServer::get_model_table(PanelServer&, const httplib::Request&, httplib::Response& res) {
    res.set_content(model_table_markdown(), "text/markdown; charset=utf-8");
}

// Without a panel.cfg window the gauges stand each on its own: "window" is null. "replay": the
// run command line, before its script, that replays this panel's recording.
void PanelServer::get_window(PanelServer& server, const httplib::Request&, httplib::Response& res) {
    json window = nullptr;
    if (server.window_)
        window = {{"name", server.window_->name}, {"width", server.window_->background.width},
                  {"height", server.window_->background.height}};
    res.set_content(json{{"window", window}, {"replay", server.session_.replay()}}.dump(), "application/json");
}

void PanelServer::get_window_png(PanelServer& server, const httplib::Request&, httplib::Response& res) {
    if (!server.window_) throw Refusal(Refusal::Reason::not_found, "no panel.cfg window: the gauges were given as files");
    res.set_content(std::string(server.window_png_.begin(), server.window_png_.end()), "image/png");
}

void PanelServer::get_frame_png(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    std::vector<uint8_t> png = server.session_.frame_png(std::stoul(req.matches[1].str()));
    res.set_content(std::string(png.begin(), png.end()), "image/png");
}

// Input from a page carries the page's client id and a sequence number per post; a post
// older than one already applied to the same control is answered but not applied.
void PanelServer::post_mouse(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    PanelSession& session = server.session_;
    json body = parse_body(req);
    int64_t index = integer_field(body, "gauge");
    if (index < 0 || static_cast<uint64_t>(index) >= session.gauge_count())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index));
    const json& action_field = field(body, "action");
    if (!action_field.is_string()) throw bad_input("field \"action\" must be \"down\", \"up\" or \"click\"");
    std::string action = action_field.get<std::string>();
    if (action != "down" && action != "up" && action != "click")
        throw bad_input("unknown action \"" + action + "\" (down, up or click)");
    int64_t x = integer_field(body, "x"), y = integer_field(body, "y");
    Sender from = sender(body);
    json reply = {{"applied", false}};
    bool applied = server.order_.apply_if_newest("mouse " + std::to_string(index), from.client, from.seq, [&] {
        if (action == "up") {
            reply["released"] = session.release(index, x, y);
            return;
        }
        PressResult pressed = action == "click" ? session.click(index, x, y) : session.press(index, x, y, from.client);
        reply["dropped"] = pressed.dropped;
        reply["area"] = pressed.area;
        reply["repeat"] = pressed.repeats;
        reply["sounds"] = pressed.sounds;
    });
    reply["applied"] = applied;
    res.set_content(reply.dump(), "application/json");
}

void PanelServer::post_set(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    json body = parse_body(req);
    int64_t token = integer_field(body, "token");
    double value = number_field(body, "value");
    if (token < 0 || token > 0xFFFFFFFFll) throw bad_input("token " + std::to_string(token) + " is out of range");
    Sender from = sender(body);
    bool applied = server.order_.apply_if_newest("set " + std::to_string(token), from.client, from.seq, [&] {
        if (auto why = server.session_.set(static_cast<uint32_t>(token), value)) throw bad_input(*why);
    });
    res.set_content(json{{"token", token}, {"value", value}, {"applied", applied}}.dump(), "application/json");
}

void PanelServer::post_supply(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    json body = parse_body(req);
    const json& on = field(body, "on");
    if (!on.is_boolean()) throw bad_input("field \"on\" must be true or false");
    Sender from = sender(body);
    bool applied = server.order_.apply_if_newest("supply", from.client, from.seq,
                                                 [&] { server.session_.set_supply(on.get<bool>()); });
    res.set_content(json{{"supply", on.get<bool>()}, {"applied", applied}}.dump(), "application/json");
}

// While a button is down the page says it is still there; a page leaving ends its holds.
void PanelServer::post_heartbeat(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    server.session_.heartbeat(sender(parse_body(req)).client);
    res.set_content("{}", "application/json");
}

// The page read its stream up to a ping: the stream keeps its slot.
void PanelServer::post_events_ack(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    json body = parse_body(req);
    Sender from = sender(body);
    int64_t ping = integer_field(body, "ping");
    if (ping < 1) throw bad_input("field \"ping\" must be positive");
    res.set_content(json{{"acked", server.streams_.answer(from.client, static_cast<uint64_t>(ping))}}.dump(),
                    "application/json");
}

void PanelServer::post_release(PanelServer& server, const httplib::Request& req, httplib::Response& res) {
    int released = server.session_.release_owner(sender(parse_body(req)).client);
    res.set_content(json{{"released", released}}.dump(), "application/json");
}

void PanelServer::routes() {
    http_ = std::make_unique<GuardedServer>(options_.limits);
    httplib::Server& s = *http_;
    s.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    // Other web pages open in the same browser must not drive the panel: the Host header must
    // name this server (no DNS rebinding), a browser's input must come from the panel's own page,
    // and it must be JSON, which a cross-site form cannot send. The one exception is the page's
    // goodbye (navigator.sendBeacon sends text), which must carry the page's Origin.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        if (!policy_.host_allowed(host)) {
            reply_error(res, 403, "unexpected Host header \"" + host + "\"");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "POST") return httplib::Server::HandlerResponse::Unhandled;
        const std::string origin = req.get_header_value("Origin");
        if (!RequestPolicy::origin_allowed(origin, host)) {
            reply_error(res, 403, "request from another origin \"" + origin + "\"");
            return httplib::Server::HandlerResponse::Handled;
        }
        bool json_body = req.get_header_value("Content-Type").starts_with("application/json");
        bool beacon = req.path == "/api/release" && !origin.empty() &&
                      req.get_header_value("Content-Type").starts_with("text/plain");
        if (!json_body && !beacon) {
            reply_error(res, 415, "POST bodies must be application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Each handler refuses with a status and one line; nothing it throws escapes.
    auto guarded = [](auto fn) {
        return [fn](const httplib::Request& req, httplib::Response& res) {
            try {
                fn(req, res);
            } catch (const Refusal& r) {
                reply_error(res, status_of(r.reason), r.what());
            } catch (const std::exception& e) {
                reply_error(res, 500, e.what());
            }
        };
    };

    for (const PageFile& file : page_files()) {
        auto serve_file = guarded([&file](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(file.text), std::string(file.type));
        });
        s.Get(std::string(file.path), serve_file);
        if (file.path == "/index.html") s.Get("/", serve_file);
        if (file.path == "/favicon.svg") s.Get("/favicon.ico", serve_file);  // browsers ask for it unprompted
    }
    for (std::span<const Route> table : {std::span<const Route>(kRoutes), model_routes(), recording_routes()})
        for (const Route& route : table) {
            auto handler = guarded([this, &route](const httplib::Request& req, httplib::Response& res) {
                route.handle(*this, req, res);
            });
            if (route.method == Route::Method::get) s.Get(route.path, handler);
            else s.Post(route.path, handler);
        }

    // Anything else, and any status without a body of its own, gets one line.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404) reply_error(res, 404, "unknown path " + req.method + " " + req.path);
        else if (res.status == 413) reply_error(res, 413, "request body too large");
        else reply_error(res, res.status, "request refused (" + std::to_string(res.status) + ")");
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        reply_error(res, 500, "internal error");
    });
}

int PanelServer::bind() {
    if (!options_.allow_remote && !is_loopback(options_.bind))
        throw HostError("refusing to listen on " + options_.bind + " without --allow-remote");
    if (options_.port < 0 || options_.port > 65535) throw HostError("port " + std::to_string(options_.port) + " is out of range");
    int port = http_->bind_and_listen(options_.bind, options_.port);
    if (port < 0 && options_.port == 0) throw HostError("cannot listen on " + options_.bind);
    if (port < 0)
        throw HostError("cannot listen on " + options_.bind + ":" + std::to_string(options_.port) +
                        " (in use, or not an address of this machine)");
    return port;
}

void PanelServer::run() {
    if (options_.tick_thread && !ticker_.joinable()) {
        ticker_ = std::thread([this] {
            using clock = std::chrono::steady_clock;
            const auto period = std::chrono::nanoseconds(1'000'000'000 / kTicksPerSecond);
            auto next = clock::now();
            while (!stopping_) {
                tick();
                next += period;
                auto now = clock::now();
                if (next < now - 10 * period) next = now;  // fell far behind: do not race to catch up
                std::this_thread::sleep_until(next);
            }
        });
    }
    http_->listen_after_bind();
}

bool PanelServer::running() const { return http_ && http_->is_running(); }

void PanelServer::stop() {
    stopping_ = true;
    if (http_) {
        http_->close_connections();
        http_->stop();
    }
    if (ticker_.joinable()) ticker_.join();
}

}  // namespace host::serve
