/*
 * Builds the version text from macros set at build time, naming the sanitizers only when
 * GAUGEHOST_SANITIZED is nonzero.
 */
#include "host/tools/build_info.h"

#include "build_commit.h"

namespace gaugehost {

std::string version_text() {
    std::string sanitizers = GAUGEHOST_SANITIZED ? ", AddressSanitizer and UndefinedBehaviorSanitizer" : "";
    return std::string("gaugehost ") + GAUGEHOST_VERSION + "\nbuild " + GAUGEHOST_COMMIT + ", " + GAUGEHOST_BUILD_TYPE +
           sanitizers + ", " + "g++ " + __VERSION__ + "\n";
}

}  // namespace gaugehost
