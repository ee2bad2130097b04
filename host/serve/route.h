// One row of the live panel's route table: a method, a path (or a pattern whose groups the
// handler reads) and the function that answers it. A handler refuses by throwing Refusal (or
// the server's own Refused); the server turns that into a status and one line.
#pragma once

#include <httplib.h>

namespace host::serve {

class PanelServer;

struct Route {
    enum class Method { get, post };
    Method method;
    const char* path;
    void (*handle)(PanelServer& server, const httplib::Request& req, httplib::Response& res);
};

}  // namespace host::serve
