// The page's controls over the session as a whole: the model clock paused and stepped, the
// model reset, downloaded as a JSON file and loaded back.
//   POST /api/clock {"paused": true|false}   POST /api/step {}   POST /api/reset {}
//   GET /api/model.json (the saved model)      POST /api/model.json (a saved model, taken back)
#pragma once

#include <httplib.h>

#include <functional>

#include "host/serve/panel_session.h"

namespace host::serve {

// `guarded` wraps each handler so that what it throws becomes a status and one line.
using RouteGuard = std::function<httplib::Server::Handler(httplib::Server::Handler)>;

void add_model_routes(httplib::Server& server, PanelSession& session, const RouteGuard& guarded);

}  // namespace host::serve
