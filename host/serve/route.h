// One row of the live panel's route table: a method, a path (or a pattern whose groups the
// handler reads), the function that answers it and what a POST of it may carry, which the
// request policy reads before routing. A handler answers from the served panel's parts, never
// the server; it refuses by throwing InputError (a Refusal names its status), and the server
// turns that into the status and one line.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <span>
#include <vector>

namespace host::serve {

class PanelSession;
class EventStreams;
class InputOrder;
struct ServedWindow;

// What the routes answer from.
struct PanelParts {
    PanelSession& session;
    EventStreams& streams;
    InputOrder& order;
    const ServedWindow* window;              // null: the gauges were given as files
    const std::vector<uint8_t>& window_png;  // its background, encoded once
};

using RouteHandler = void(PanelParts& panel, const httplib::Request& req, httplib::Response& res);

struct Route {
    enum class Method { get, post };
    // A POST body must be JSON, which a cross-site form cannot send; a beacon (the page's
    // goodbye: navigator.sendBeacon sends text) may be text/plain from the page's own Origin.
    enum class Body { json, json_or_beacon };
    Method method;
    const char* path;
    RouteHandler* handle;
    Body body = Body::json;
};

// The tables, each beside its handlers.
std::span<const Route> page_routes();       // page_routes.cpp: the page, its files and what it reads
std::span<const Route> input_routes();      // input_routes.cpp: the mouse, page values, holds' heartbeats
std::span<const Route> model_routes();      // model_routes.cpp: clock, reset, saved model
std::span<const Route> recording_routes();  // recording_routes.cpp: the recording's two files

// Every table the server routes by, in the order it tries them.
std::vector<std::span<const Route>> route_tables();

}  // namespace host::serve
