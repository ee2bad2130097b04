// The panel.cfg window placed gauges sit in: the page draws its background at its size, each
// gauge's picture in its place over it.
#pragma once

#include <string>
#include <vector>

#include "host/render/image.h"

namespace host::serve {

struct ServedWindow {
    std::string name;  // "[Window00] Radio stack"
    render::Image background;
    std::string replay;  // the run command line that replays a recording of it, before the script
    std::vector<std::string> warnings;  // the panel.cfg's, put in the log when serving starts
};

}  // namespace host::serve
