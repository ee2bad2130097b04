/*
 * Tells when an edited panel.cfg lays its window out differently. A ModuleWatch over the one file
 * reports that it changed and held still; look() then loads the window and compares its layout
 * text with that of the window last accepted. The caller gets a new window, a line saying why
 * there is none, or nothing when the layout is equal.
 */
#include "host/serve/panel_cfg_watch.h"

#include <sstream>

namespace host::serve {

// path_ copies the string before watch_ moves it away, so path_ must stay declared ahead of
// watch_.
PanelCfgWatch::PanelCfgWatch(std::string path, std::function<ServedPanel(std::ostream&)> load,
                             const ServedPanel& served)
    : path_(path),
      load_(std::move(load)),
      layout_(layout_of(served)),
      // The watch only tells when the file held still; loading is this class's.
      watch_({{std::move(path), [] { return panel::LoadedGauge{}; }}}) {}

std::string PanelCfgWatch::layout_of(const ServedPanel& served) {
    std::ostringstream out;
    out << served.window.name << " " << served.window.background.width << "x" << served.window.background.height;
    for (const LoadedGauge& g : served.gauges) {
        out << "\n" << g.line << " " << g.file;
        if (g.placement) {
            const render::Rect& p = g.placement->place;
            out << " " << p.x << "," << p.y << " " << p.width << "x" << p.height;
        }
    }
    for (const std::string& w : served.warnings) out << "\n" << w;  // placeholders too
    return out.str();
}

std::optional<PanelCfgWatch::Outcome> PanelCfgWatch::look(std::chrono::steady_clock::time_point now) {
    std::optional<Outcome> outcome;
    for (const ModuleWatch::Change& c : watch_.look(now)) {
        if (c.gone) {
            outcome = Outcome{std::nullopt, path_ + ": gone (deleted or renamed); the window served stays as it was"};
            continue;
        }
        std::ostringstream refusal;
        try {
            ServedPanel next = load_(refusal);
            std::string layout = layout_of(next);
            if (layout == layout_) continue;
            // Moves on only after a load that worked: a file broken and then put back as it was
            // compares equal at 410 and asks for nothing.
            layout_ = layout;
            outcome = Outcome{std::move(next), path_ + ": changed: the window is served again as it lays it out"};
        } catch (const std::exception& e) {
            // Without a newline find() gives npos and substr takes the whole text; an empty
            // refusal falls back to the exception's own words.
            std::string first = refusal.str().substr(0, refusal.str().find('\n'));
            outcome = Outcome{std::nullopt,
                              (first.empty() ? std::string(e.what()) : first) + "; the window served stays as it was"};
        }
    }
    return outcome;
}

}  // namespace host::serve
