/*
 * Joins the HTTP server, the panel session and the tick thread. The route tables are gathered into
 * one list, and each request passes the request policy before its row's handler runs on panel_, a
 * set of references to this object's own members. The order of calls is construct, bind(), run(),
 * with stop() from another thread to end run(). Meanwhile the tick thread swaps in changed modules
 * and advances the session's clock, and stopping_ is the flag that ends it.
 */
#include "host/serve/panel_server.h"

#include <httplib.h>

#include <chrono>
#include <span>

#include "host/base/printable.h"
#include "host/render/png_writer.h"

namespace host::serve {

namespace {

void reply_error(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    // What it quotes of the request (a path, a header) comes escaped, as any error line.
    res.set_content(error_line(reason) + "\n", "text/plain; charset=utf-8");
}

// The status each reason for refusing a request answers with.
int status_of(Refusal::Reason reason) {
    // There is no default case, so a compiler that warns about switches can point at a new reason
    // left without a status. The 500 below answers a value outside the enum.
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

std::vector<std::span<const Route>> route_tables() {
    return {page_routes(), input_routes(), model_routes(), recording_routes()};
}

PanelServer::PanelServer(std::vector<LoadedGauge> gauges, ServeOptions options, std::optional<ServedWindow> window)
    : options_(std::move(options)),
      window_(std::move(window)),
      window_png_(window_ ? render::encode_png(window_->background) : std::vector<uint8_t>{}),
      policy_(options_.bind, options_.allow_hosts, options_.port),
      session_(std::move(gauges), window_ ? window_->replay : std::string()),
      streams_(session_, stopping_, options_.limits),
      panel_{session_, streams_, order_, window_ ? &*window_ : nullptr, window_png_} {
    // Keeps pointers into the tables themselves, not copies, so the arrays behind the spans must
    // outlive the server. Rows are registered in this order, and httplib takes the first pattern
    // that matches.
    for (std::span<const Route> table : route_tables())
        for (const Route& row : table) rows_.push_back(&row);
    if (window_)
        for (const std::string& w : window_->warnings) session_.note(w);
    if (!options_.watch.empty()) {
        // look() names a gauge by its index in the watch list, so the two lists must match one to
        // one.
        if (options_.watch.size() != session_.gauge_count()) throw HostError("watch one file for each gauge");
        watch_.emplace(std::move(options_.watch));
    }
    routes();
}

void PanelServer::tick() {
    if (watch_)
        for (ModuleWatch::Change& c : watch_->look(std::chrono::steady_clock::now())) {
            // `gone` is asked first because a file taken away also has no `fresh` and would
            // otherwise be told as a failed load. Swaps come before the clock's tick, so that tick
            // already runs the new module.
            if (c.gone) session_.file_gone(c.gauge);
            else if (c.fresh) session_.replace(c.gauge, std::move(*c.fresh));
            else session_.reload_failed(c.gauge, c.error);
        }
    session_.clock().tick();
}

PanelServer::~PanelServer() { stop(); }

// Compares the path as plain text, while httplib reads the same string as a pattern. A POST row
// therefore needs a literal path: one written as a regular expression would give the policy null
// here.
const Route* PanelServer::post_row(const std::string& path) const {
    for (const Route* row : rows_)
        if (row->method == Route::Method::post && path == row->path) return row;
    return nullptr;
}

void PanelServer::routes() {
    http_ = std::make_unique<GuardedServer>(options_.limits);
    httplib::Server& s = *http_;
    s.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    // Other web pages open in the same browser must not drive the panel (request_policy.h).
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        RequestPolicy::Verdict verdict = policy_.admit(req, req.method == "POST" ? post_row(req.path) : nullptr);
        // Status 0 means admitted: Unhandled lets httplib go on to the routes, Handled ends the
        // request with the refusal.
        if (verdict.status == 0) return httplib::Server::HandlerResponse::Unhandled;
        reply_error(res, verdict.status, verdict.reason);
        return httplib::Server::HandlerResponse::Handled;
    });

    // Each handler refuses with a status and one line; nothing it throws escapes. Input the
    // engine or the model refuses is the client's to mend (400); anything else is this side's.
    for (const Route* route : rows_) {
        // `route` is captured as a pointer by value, since the handler runs long after this loop's
        // variable is gone.
        auto handler = [this, route](const httplib::Request& req, httplib::Response& res) {
            try {
                route->handle(panel_, req, res);
            } catch (const Refusal& r) {
                reply_error(res, status_of(r.reason), r.what());
            } catch (const InputError& e) {
                reply_error(res, 400, e.what());
            } catch (const std::exception& e) {
                // The general clause must stay last, as the first clause that matches wins.
                reply_error(res, 500, e.what());
            }
        };
        if (route->method == Route::Method::get) s.Get(route->path, handler);
        else s.Post(route->path, handler);
    }

    // Anything else, and any status without a body of its own, gets one line.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // A body already there is a handler's own refusal, such as the one line of a 409, and is
        // left as written.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404) reply_error(res, 404, "unknown path " + req.method + " " + req.path);
        else if (res.status == 413) reply_error(res, 413, "request body too large");
        else reply_error(res, res.status, "request refused (" + std::to_string(res.status) + ")");
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Reached by what the handlers' catch clauses let through, such as a thrown value that is no
    // std::exception.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        reply_error(res, 500, "internal error");
    });
}

int PanelServer::bind() {
    if (!options_.allow_remote && !is_loopback(options_.bind))
        throw HostError("refusing to listen on " + options_.bind + " without --allow-remote");
    // Port 0 passes: the system then picks a free port, and the value returned is the one really
    // bound.
    if (options_.port < 0 || options_.port > 65535) throw HostError("port " + std::to_string(options_.port) + " is out of range");
    int port = http_->bind_and_listen(options_.bind, options_.port);
    if (port < 0 && options_.port == 0) throw HostError("cannot listen on " + options_.bind);
    if (port < 0)
        throw HostError("cannot listen on " + options_.bind + ":" + std::to_string(options_.port) +
                        " (in use, or not an address of this machine)");
    // Replaced without a lock while the request handlers read it, so bind() must finish before
    // run() starts serving.
    policy_ = RequestPolicy(options_.bind, options_.allow_hosts, port);  // Host headers name the port served
    return port;
}

void PanelServer::run() {
    // Assigning to a std::thread that is still joinable ends the program, so a second run() must
    // not start another ticker.
    if (options_.tick_thread && !ticker_.joinable()) {
        ticker_ = std::thread([this] {
            using clock = std::chrono::steady_clock;
            // At 18 ticks per second this is 55,555,555 ns.
            const auto period = std::chrono::nanoseconds(1'000'000'000 / kTicksPerSecond);
            auto next = clock::now();
            while (!stopping_) {
                tick();
                // The next time is counted from the last planned one, not from now, so the length
                // of a tick does not add up to drift.
                next += period;
                auto now = clock::now();
                // Ten periods are about 0.56 s. After a stall of 0.3 s the missed ticks run back
                // to back; after one of 2 s they are dropped and the schedule starts from now.
                if (next < now - 10 * period) next = now;  // fell far behind: do not race to catch up
                std::this_thread::sleep_until(next);
            }
        });
    }
    http_->listen_after_bind();
}

bool PanelServer::running() const { return http_ && http_->is_running(); }

// The flag goes up first, so that whatever end_waits() and the closing connections wake finds it
// set. The ticker is joined last and may need the rest of its sleep, up to one period. The tick
// thread must not call this, as it would join itself. A second call, such as the destructor's,
// finds nothing left to join.
void PanelServer::stop() {
    stopping_ = true;
    session_.end_waits();
    if (http_) {
        http_->close_connections();
        http_->stop();
    }
    if (ticker_.joinable()) ticker_.join();
}

}  // namespace host::serve
