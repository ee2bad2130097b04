// `serve --watch --panel`: the panel.cfg looked at as the module files are (module_watch.h). A
// change that loads and lays the window out anew (a gauge line moved, resized, added or
// removed, another window size or background) asks for the window to be served again; one
// that does not load keeps the window served, told in one line, the file's first problem.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "host/serve/module_watch.h"
#include "host/serve/serve_command.h"

namespace host::serve {

class PanelCfgWatch {
public:
    // `load` opens the window as serve does, writing a refused window's lines on the stream.
    PanelCfgWatch(std::string path, std::function<ServedPanel(std::ostream& refusal)> load, const ServedPanel& served);

    struct Outcome {
        std::optional<ServedPanel> next;  // the window laid out anew
        std::string line;                 // what happened, one line
    };
    // Nothing when the file did not change (or changed nothing of the layout).
    std::optional<Outcome> look(std::chrono::steady_clock::time_point now);

    // What the page lays out of a window: its size and each gauge's line, module and place.
    static std::string layout_of(const ServedPanel& served);

private:
    std::string path_;
    std::function<ServedPanel(std::ostream&)> load_;
    std::string layout_;
    ModuleWatch watch_;
};

}  // namespace host::serve
