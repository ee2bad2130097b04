// The session's recording, downloaded as the two files of a regression test:
//   GET /api/recording/script    session.txt, a `gaugehost run` script
//   GET /api/recording/expected  session.expected, what replaying it prints
// each with `?ticks=N` as they stood after tick N (the page downloads both at one tick), and
// written in pieces from what the recorder keeps, so no download holds a copy of its file.
// Read-only: they change nothing, and answer under the same Host policy as every GET.
#pragma once

#include <span>

#include "host/serve/route.h"

namespace host::serve {

std::span<const Route> recording_routes();

}  // namespace host::serve
