// What `gaugehost --version` says: the version, and the build (commit, build type, compiler).
#pragma once

#include <string>

namespace gaugehost {

std::string version_text();

}  // namespace gaugehost
