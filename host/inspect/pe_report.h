// `gaugehost info`'s first part: what the module file holds as a PE image (sections, imports,
// exports, version, TLS, the SSE scan) and how it fares in the module checks.
#pragma once

#include <ostream>

#include "host/inspect/module_checks.h"

namespace host::inspect {

void print_pe_report(const pe::Image& image, const SseScan& sse, std::ostream& out);

}  // namespace host::inspect
