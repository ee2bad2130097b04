// `serve --panel FILE --edit`: the served window's gauge lines as the page arranges them, and
// the save that writes them back into FILE as minimal edits (host/panel/panel_edit.h). The
// only files written are FILE and its backup, both fixed when the server starts; a request
// carries gauge line names and numbers, each checked here against the file and limits.h.
// After a save (or when asked to) the server wants to load the window again from the file.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/panel/panel_cfg.h"

namespace host::serve {

class PanelSession;

// What serve --edit hands the server: the file and window served, and the text they were
// loaded from.
struct EditSource {
    std::string panel_cfg;   // as given on the command line
    int window = 0;          // [WindowNN]
    std::string gauges_dir;  // where the window's modules came from: the modules one may add
    std::string base;        // the file's bytes when the window was loaded
};

class LayoutEdit {
public:
    explicit LayoutEdit(EditSource source);

    // The window's gauge lines, each with its numbers, its running gauge's index and place
    // (or -1 for a placeholder's line), the modules one may add and the text's version.
    nlohmann::json describe(PanelSession& session) const;
    // Writes a page's edits into the file. Throws Refusal: bad input (400), or conflict (409)
    // when the page edited another version of the file or it changed on disk since.
    nlohmann::json save(PanelSession& session, const nlohmann::json& body);

    void want_reload() { reload_ = true; }
    bool reload_wanted() const { return reload_; }
    const std::vector<std::string>& modules() const { return modules_; }

private:
    EditSource source_;
    std::string version_;  // of base, as the page names it
    panel::Window window_;  // as read from base
    std::vector<std::string> modules_;
    std::atomic<bool> reload_{false};
};

}  // namespace host::serve
