#include "host/serve/panel_server.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "host/hex.h"
#include "host/serve/assets.h"
#include "host/serve/model_routes.h"

namespace host::serve {

using nlohmann::json;

namespace {

constexpr std::size_t kLogShown = 150;    // entries in /api/state
constexpr std::size_t kMaxBody = 4096;    // bytes of a request body

// A request the handlers refuse: status and one line.
struct Refused {
    int status;
    std::string reason;
};

void reply_error(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    std::string line = reason;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    res.set_content(line + "\n", "text/plain; charset=utf-8");
}

json parse_body(const httplib::Request& req) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw Refused{400, "malformed JSON body"};
    if (!body.is_object()) throw Refused{400, "the body must be a JSON object"};
    return body;
}

const json& field(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end()) throw Refused{400, std::string("missing field \"") + name + "\""};
    return *it;
}

int64_t integer_field(const json& body, const char* name) {
    const json& v = field(body, name);
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<int64_t>(d);
    }
    throw Refused{400, std::string("field \"") + name + "\" must be an integer"};
}

double number_field(const json& body, const char* name) {
    const json& v = field(body, name);
    if (!v.is_number()) throw Refused{400, std::string("field \"") + name + "\" must be a number"};
    return v.get<double>();
}

Refused refused(const Refusal& r) {
    switch (r.reason) {
        case Refusal::Reason::unknown_gauge: return {404, r.what()};
        case Refusal::Reason::bad_input: return {400, r.what()};
        case Refusal::Reason::gauge_stopped: return {409, r.what()};
        case Refusal::Reason::conflict: return {409, r.what()};
    }
    return {500, r.what()};
}

}  // namespace

bool is_loopback(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

PanelServer::PanelServer(std::vector<LoadedGauge> gauges, ServeOptions options)
    : options_(std::move(options)), session_(std::move(gauges)) {
    routes();
}

PanelServer::~PanelServer() { stop(); }

std::string PanelServer::state_json() {
    PanelState s = session_.state(kLogShown);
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
        for (const auto& [index, m, name] : g.areas)
            areas.push_back({{"index", index}, {"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height},
                             {"cursor", m.cursor}, {"repeat", m.repeats()}, {"name", name}});
        json texts = json::array();
        for (const GaugeState::Text& t : g.texts)
            texts.push_back({{"element", t.element}, {"token", t.token}, {"text", t.text}, {"hidden", t.hidden},
                             {"in_sight", t.in_sight}});
        json held = nullptr;
        if (g.held) held = {{"x", g.held->x}, {"y", g.held->y}, {"area", g.held->area}, {"repeat", g.held->repeats}};
        gauges.push_back({{"index", i},
                          {"name", g.name},
                          {"label", g.label},
                          {"file", g.file},
                          {"runtime", g.runtime},
                          {"width", g.width},
                          {"height", g.height},
                          {"frame", g.frame},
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
    json log = json::array();
    for (const LogEntry& e : s.log)
        log.push_back({{"seq", e.seq}, {"tick", e.tick}, {"kind", e.kind}, {"text", e.text}});
    state["log"] = log;
    return state.dump();
}

void PanelServer::routes() {
    http_ = std::make_unique<httplib::Server>();
    httplib::Server& s = *http_;
    s.set_payload_max_length(kMaxBody);
    s.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    // Other web pages open in the same browser must not drive the panel: a loopback server
    // answers only to loopback host names (no DNS rebinding), and input must be JSON, which a
    // cross-site form cannot send without a preflight that this server never grants.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!options_.allow_remote) {
            std::string host = req.get_header_value("Host");
            if (host.starts_with("[")) host = host.substr(1, host.find(']') - 1);
            else host = host.substr(0, host.find(':'));
            if (!is_loopback(host)) {
                reply_error(res, 403, "unexpected Host header \"" + req.get_header_value("Host") + "\"");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (req.method == "POST" && !req.get_header_value("Content-Type").starts_with("application/json")) {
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
            } catch (const Refused& r) {
                reply_error(res, r.status, r.reason);
            } catch (const Refusal& r) {
                Refused why = refused(r);
                reply_error(res, why.status, why.reason);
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
    s.Get("/api/click.wav", guarded([](const httplib::Request&, httplib::Response& res) {
        const std::string& wav = click_wav();
        res.set_content(wav, "audio/wav");
    }));
    s.Get("/api/state", guarded([this](const httplib::Request&, httplib::Response& res) {
        res.set_content(state_json(), "application/json");
    }));
    s.Get("/api/model", guarded([](const httplib::Request&, httplib::Response& res) {
        res.set_content(model_table_markdown(), "text/markdown; charset=utf-8");
    }));
    s.Get(R"(/api/frame/(\d{1,6})\.png)", guarded([this](const httplib::Request& req, httplib::Response& res) {
        std::vector<uint8_t> png = session_.frame_png(std::stoul(req.matches[1].str()));
        res.set_content(std::string(png.begin(), png.end()), "image/png");
    }));

    s.Post("/api/mouse", guarded([this](const httplib::Request& req, httplib::Response& res) {
        json body = parse_body(req);
        int64_t index = integer_field(body, "gauge");
        if (index < 0 || static_cast<uint64_t>(index) >= session_.gauge_count())
            throw Refused{404, "unknown gauge index " + std::to_string(index)};
        const json& action_field = field(body, "action");
        if (!action_field.is_string()) throw Refused{400, "field \"action\" must be \"down\", \"up\" or \"click\""};
        std::string action = action_field.get<std::string>();
        if (action != "down" && action != "up" && action != "click")
            throw Refused{400, "unknown action \"" + action + "\" (down, up or click)"};
        int64_t x = integer_field(body, "x"), y = integer_field(body, "y");
        json reply;
        if (action == "up") {
            reply["released"] = session_.release(index, x, y);
        } else {
            PressResult pressed = action == "click" ? session_.click(index, x, y) : session_.press(index, x, y);
            reply["area"] = pressed.area;
            reply["repeat"] = pressed.repeats;
            reply["sounds"] = pressed.sounds;
        }
        res.set_content(reply.dump(), "application/json");
    }));

    s.Post("/api/set", guarded([this](const httplib::Request& req, httplib::Response& res) {
        json body = parse_body(req);
        int64_t token = integer_field(body, "token");
        double value = number_field(body, "value");
        if (token < 0 || token > 0xFFFFFFFFll) throw Refused{400, "token " + std::to_string(token) + " is out of range"};
        if (auto why = session_.set(static_cast<uint32_t>(token), value)) throw Refused{400, *why};
        res.set_content(json{{"token", token}, {"value", value}}.dump(), "application/json");
    }));

    s.Post("/api/supply", guarded([this](const httplib::Request& req, httplib::Response& res) {
        json body = parse_body(req);
        const json& on = field(body, "on");
        if (!on.is_boolean()) throw Refused{400, "field \"on\" must be true or false"};
        session_.set_supply(on.get<bool>());
        res.set_content(json{{"supply", on.get<bool>()}}.dump(), "application/json");
    }));

    add_model_routes(s, session_, [guarded](httplib::Server::Handler h) -> httplib::Server::Handler {
        return guarded(std::move(h));
    });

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
    int port = options_.port;
    if (port == 0) {
        port = http_->bind_to_any_port(options_.bind);
        if (port < 0) throw HostError("cannot listen on " + options_.bind);
    } else if (!http_->bind_to_port(options_.bind, port)) {
        throw HostError("cannot listen on " + options_.bind + ":" + std::to_string(port));
    }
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
    if (http_) http_->stop();
    if (ticker_.joinable()) ticker_.join();
}

}  // namespace host::serve
