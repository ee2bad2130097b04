// What the live panel's session hears from its engine: key events, sounds and stopped gauges
// for the log, and each draw pass, whose picture goes to the watching pages at once. Called
// under the session's lock, from inside the engine's steps. Shared by the session's files only.
#pragma once

#include <string>
#include <vector>

#include "host/serve/panel_session.h"

namespace host::serve {

class PanelSession::Watcher : public engine::StepObserver {
public:
    explicit Watcher(PanelSession& session) : session_(session) {}
    void drawn(std::size_t gauge) override { session_.pictures_->drawn(gauge); }
    void model_changed(std::size_t gauge, const model::EventOutcome& outcome) override;
    void events(std::size_t gauge, const std::vector<KeyEvent>& keys, const std::vector<SoundRequest>& sounds) override;
    void failed(std::size_t gauge, const std::string& what) override;

private:
    PanelSession& session_;
};

}  // namespace host::serve
