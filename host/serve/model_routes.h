// The page's controls over the session as a whole: the model clock paused and stepped, the
// model reset, downloaded as a JSON file and loaded back.
//   POST /api/clock {"paused": true|false}   POST /api/step {}   POST /api/reset {}
//   GET /api/model.json (the saved model)      POST /api/model.json (a saved model, taken back)
#pragma once

#include <span>

#include "host/serve/route.h"

namespace host::serve {

std::span<const Route> model_routes();

}  // namespace host::serve
