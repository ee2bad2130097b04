// One row of the live panel's route table: a method, a path (or a pattern whose groups the
// handler reads) and the function that answers it. A handler refuses by throwing Refusal; the
// server turns that into its reason's status and one line.
#pragma once

#include <httplib.h>

namespace host::serve {

class PanelServer;

using RouteHandler = void(PanelServer& server, const httplib::Request& req, httplib::Response& res);

struct Route {
    enum class Method { get, post };
    Method method;
    const char* path;
    RouteHandler* handle;
};

}  // namespace host::serve
