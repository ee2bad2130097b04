#include "host/serve/panel_server.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/render/image.h"
#include "host/render/png_writer.h"
#include "host/render/text.h"
#include "host/serve/assets.h"

namespace host::serve {

using nlohmann::json;

namespace {

constexpr std::size_t kLogKeep = 400;     // entries kept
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

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

}  // namespace

bool is_loopback(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

struct PanelServer::Gauge {
    std::string file;
    std::unique_ptr<GaugeHost> host;
    render::BitmapStore bitmaps;
    int width = 0, height = 0;
    std::vector<ElementView> views;
    uint64_t frame = 0;  // frames run
    std::optional<Hold> hold;
    std::string failure;  // set once a module call failed; the gauge stops
    uint64_t png_frame = std::numeric_limits<uint64_t>::max();
    std::vector<uint8_t> png;

    Gauge(LoadedGauge loaded) : file(std::move(loaded.file)), host(std::move(loaded.host)), bitmaps(loaded.fetch) {}
};

PanelServer::PanelServer(std::vector<LoadedGauge> gauges, ServeOptions options)
    : options_(std::move(options)), text_(std::make_unique<render::TextRenderer>()) {
    if (gauges.empty()) throw HostError("no gauge to serve");
    for (LoadedGauge& loaded : gauges) {
        if (!loaded.fetch) {
            const ModuleRuntime* runtime = &loaded.host->runtime();
            loaded.fetch = [runtime](uint32_t id) -> std::optional<std::vector<uint8_t>> {
                if (auto b = runtime->bitmap(id)) return std::move(b->dib);
                return std::nullopt;
            };
        }
        auto g = std::make_unique<Gauge>(std::move(loaded));
        const auto& elements = g->host->elements();
        if (elements.empty()) throw HostError(g->file + ": the gauge has no elements");
        const render::Image* background = g->bitmaps.get(static_cast<uint32_t>(elements[0].bitmap_id));
        if (background == nullptr) throw HostError(g->file + ": the gauge has no background bitmap");
        g->width = background->width;
        g->height = background->height;
        g->host->install();
        gauges_.push_back(std::move(g));
    }
    std::lock_guard lock(mutex_);
    for (auto& g : gauges_) {
        publish_locked(*g);
        frame_locked(*g);
        drain_locked(*g);
    }
    routes();
}

PanelServer::~PanelServer() { stop(); }

void PanelServer::publish_locked(Gauge& g) {
    for (const auto& [token, v] : model_.values()) {
        if (v.bcd) g.host->set_bcd(token, v.word);
        else g.host->set_var(token, v.number);
    }
}

void PanelServer::frame_locked(Gauge& g) {
    if (!g.failure.empty()) return;
    try {
        g.views = g.host->frame();
        ++g.frame;
    } catch (const std::exception& e) {
        g.failure = e.what();
        add_log_locked("error", g.host->gauge_name() + ": stopped: " + g.failure);
    }
}

void PanelServer::drain_locked(Gauge& g) {
    for (const KeyEvent& e : g.host->take_key_events()) {
        EventOutcome outcome = model_.apply(e.id, e.value);
        add_log_locked("key", g.host->gauge_name() + ": " + outcome.text);
    }
    for (const SoundRequest& s : g.host->take_sounds()) {
        ++sounds_;
        add_log_locked("sound", g.host->gauge_name() + ": sound " + s.sound + " (flags " + hex(s.flags) + ")");
    }
}

void PanelServer::add_log_locked(std::string kind, std::string text) {
    log_.push_back(LogEntry{++log_seq_, model_.ticks(), std::move(kind), std::move(text)});
    while (log_.size() > kLogKeep) log_.pop_front();
}

void PanelServer::tick() {
    std::lock_guard lock(mutex_);
    model_.tick();
    for (auto& gp : gauges_) {
        Gauge& g = *gp;
        if (g.hold && g.failure.empty()) {
            uint64_t held = model_.ticks() - g.hold->down_tick;
            if (held >= kHoldLimit) {
                add_log_locked("mouse", g.host->gauge_name() + ": hold released after " +
                                            std::to_string(kHoldLimit / kTicksPerSecond) + " s");
                g.hold.reset();
            } else if (g.hold->repeats && held >= kRepeatDelay && (held - kRepeatDelay) % kRepeatEvery == 0) {
                try {
                    g.host->hold(g.hold->x, g.hold->y);
                } catch (const std::exception& e) {
                    g.failure = e.what();
                    add_log_locked("error", g.host->gauge_name() + ": stopped: " + g.failure);
                }
                drain_locked(g);
            }
        }
    }
    for (auto& g : gauges_) {
        publish_locked(*g);
        frame_locked(*g);
        drain_locked(*g);
    }
    ++frames_;
}

std::vector<uint8_t> PanelServer::frame_png(std::size_t index) {
    std::lock_guard lock(mutex_);
    Gauge& g = *gauges_.at(index);
    if (g.png_frame != g.frame) {
        std::vector<render::RenderNote> notes;
        render::Image image = render::render_frame(g.host->elements(), g.views, g.bitmaps, *text_, &notes);
        g.png = render::encode_png(image);
        g.png_frame = g.frame;
    }
    return g.png;
}

std::string PanelServer::state_json() {
    std::lock_guard lock(mutex_);
    json state;
    state["tick"] = model_.ticks();
    state["ticks_per_second"] = kTicksPerSecond;
    state["supply"] = model_.supply();
    state["sounds"] = sounds_;
    json gauges = json::array();
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        Gauge& g = *gauges_[i];
        json areas = json::array();
        const auto& list = g.host->mouse_list();
        for (std::size_t a = 0; a < list.size(); ++a) {
            const MouseArea& m = list[a];
            if (m.kind != 2) continue;
            areas.push_back({{"index", a}, {"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height},
                             {"cursor", m.cursor}, {"repeat", m.repeats()}});
        }
        json texts = json::array();
        const auto& elements = g.host->elements();
        for (std::size_t e = 0; e < elements.size() && e < g.views.size(); ++e) {
            if (elements[e].kind != ElementKind::string) continue;
            uint32_t token = elements[e].source_tokens.empty() ? 0 : elements[e].source_tokens[0];
            texts.push_back({{"element", e}, {"token", token}, {"text", g.views[e].text},
                             {"hidden", g.views[e].hidden()}});
        }
        json held = nullptr;
        if (g.hold) held = {{"x", g.hold->x}, {"y", g.hold->y}, {"area", g.hold->area}, {"repeat", g.hold->repeats}};
        gauges.push_back({{"index", i},
                          {"name", g.host->gauge_name()},
                          {"file", g.file},
                          {"runtime", g.host->runtime().describe()},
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
    auto values = model_.values();
    for (const ModelRow& row : model_table()) {
        if (row.trigger == Trigger::key_event) continue;
        auto it = values.find(row.id);
        if (it == values.end()) continue;
        json v = {{"token", row.id}, {"name", row.name}, {"what", row.what}, {"text", model_.describe(row.id)},
                  {"settable", row.trigger == Trigger::page}};
        if (it->second.bcd) v["bcd"] = hex(it->second.word);
        else v["value"] = it->second.number;
        if (row.trigger == Trigger::page) {
            v["min"] = row.lo;
            v["max"] = row.hi;
        }
        vars.push_back(v);
    }
    state["vars"] = vars;
    json log = json::array();
    std::size_t start = log_.size() > kLogShown ? log_.size() - kLogShown : 0;
    for (std::size_t i = start; i < log_.size(); ++i)
        log.push_back({{"seq", log_[i].seq}, {"tick", log_[i].tick}, {"kind", log_[i].kind}, {"text", log_[i].text}});
    state["log"] = log;
    return state.dump();
}

std::vector<LogEntry> PanelServer::log() const {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

SimModel PanelServer::model() const {
    std::lock_guard lock(mutex_);
    return model_;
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
            } catch (const std::exception& e) {
                reply_error(res, 500, e.what());
            }
        };
    };

    s.Get("/", guarded([](const httplib::Request&, httplib::Response& res) {
        res.set_content(page_html(), "text/html; charset=utf-8");
    }));
    s.Get("/panel.js", guarded([](const httplib::Request&, httplib::Response& res) {
        res.set_content(page_js(), "text/javascript; charset=utf-8");
    }));
    s.Get("/panel.css", guarded([](const httplib::Request&, httplib::Response& res) {
        res.set_content(page_css(), "text/css; charset=utf-8");
    }));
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
        std::size_t index = std::stoul(req.matches[1].str());
        if (index >= gauges_.size())
            throw Refused{404, "unknown gauge index " + req.matches[1].str() + " (" +
                                   std::to_string(gauges_.size()) + " gauges)"};
        std::vector<uint8_t> png = frame_png(index);
        res.set_content(std::string(png.begin(), png.end()), "image/png");
    }));

    s.Post("/api/mouse", guarded([this](const httplib::Request& req, httplib::Response& res) {
        json body = parse_body(req);
        int64_t index = integer_field(body, "gauge");
        if (index < 0 || static_cast<uint64_t>(index) >= gauges_.size())
            throw Refused{404, "unknown gauge index " + std::to_string(index)};
        const json& action_field = field(body, "action");
        if (!action_field.is_string()) throw Refused{400, "field \"action\" must be \"down\" or \"up\""};
        std::string action = action_field.get<std::string>();
        if (action != "down" && action != "up") throw Refused{400, "unknown action \"" + action + "\" (down or up)"};
        int64_t x = integer_field(body, "x"), y = integer_field(body, "y");

        std::lock_guard lock(mutex_);
        Gauge& g = *gauges_[static_cast<std::size_t>(index)];
        if (x < 0 || x >= g.width) throw Refused{400, "x " + std::to_string(x) + " is outside 0.." + std::to_string(g.width - 1)};
        if (y < 0 || y >= g.height) throw Refused{400, "y " + std::to_string(y) + " is outside 0.." + std::to_string(g.height - 1)};
        if (!g.failure.empty()) throw Refused{409, "gauge " + std::to_string(index) + " stopped: " + g.failure};
        json reply;
        if (action == "up") {
            reply["released"] = g.hold.has_value();
            g.hold.reset();
        } else {
            uint64_t sounds_before = sounds_;
            int area = -1;
            try {
                area = g.host->click(static_cast<int32_t>(x), static_cast<int32_t>(y));
            } catch (const std::exception& e) {
                g.failure = e.what();
                add_log_locked("error", g.host->gauge_name() + ": stopped: " + g.failure);
                throw Refused{409, "gauge " + std::to_string(index) + " stopped: " + g.failure};
            }
            bool repeats = area >= 0 && g.host->mouse_list()[static_cast<std::size_t>(area)].repeats();
            g.hold = Hold{static_cast<int32_t>(x), static_cast<int32_t>(y), area, repeats, model_.ticks()};
            if (area >= 0)
                add_log_locked("mouse", g.host->gauge_name() + ": click " + std::to_string(x) + "," +
                                            std::to_string(y) + " area " + std::to_string(area) +
                                            (repeats ? " (repeats while held)" : ""));
            drain_locked(g);
            reply["area"] = area;
            reply["repeat"] = repeats;
            reply["sounds"] = sounds_ - sounds_before;
        }
        res.set_content(reply.dump(), "application/json");
    }));

    s.Post("/api/set", guarded([this](const httplib::Request& req, httplib::Response& res) {
        json body = parse_body(req);
        int64_t token = integer_field(body, "token");
        double value = number_field(body, "value");
        if (token < 0 || token > 0xFFFFFFFFll) throw Refused{400, "token " + std::to_string(token) + " is out of range"};
        std::lock_guard lock(mutex_);
        if (auto why = model_.set(static_cast<uint32_t>(token), value)) throw Refused{400, *why};
        add_log_locked("page", "token " + std::to_string(token) + " := " + model_.describe(static_cast<uint32_t>(token)));
        res.set_content(json{{"token", token}, {"value", value}}.dump(), "application/json");
    }));

    s.Post("/api/supply", guarded([this](const httplib::Request& req, httplib::Response& res) {
        json body = parse_body(req);
        const json& on = field(body, "on");
        if (!on.is_boolean()) throw Refused{400, "field \"on\" must be true or false"};
        std::lock_guard lock(mutex_);
        model_.set_supply(on.get<bool>());
        add_log_locked("page", std::string("supply ") + (on.get<bool>() ? "on" : "off"));
        res.set_content(json{{"supply", model_.supply()}}.dump(), "application/json");
    }));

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
