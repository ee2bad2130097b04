// Every gauge operation of host/gauge/gauge_operations.def by name, each called with zero for
// each argument: for what must hold of any operation, including one added later.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/gauge/gauge_host.h"

namespace testing_support {

template <class R, class... A> void with_zeros(host::GaugeHost& gauge, R (host::GaugeHost::*operation)(A...)) {
    (gauge.*operation)(std::decay_t<A>{}...);
}
template <class R, class... A>
void with_zeros(host::GaugeHost& gauge, R (host::GaugeHost::*operation)(A...) const) {
    (gauge.*operation)(std::decay_t<A>{}...);
}

using NamedOperation = std::pair<std::string, std::function<void()>>;

inline std::vector<NamedOperation> every_operation(host::GaugeHost& gauge) {
    return {
#define GAUGE_OP_CALL(name, result, parameters, arguments) \
    {#name, [&gauge] { with_zeros(gauge, &host::GaugeHost::name); }},
#define GAUGE_OP_QUERY GAUGE_OP_CALL
#include "host/gauge/gauge_operations.def"
    };
}

}  // namespace testing_support
