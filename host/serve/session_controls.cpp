// The page's hold on the session as a whole: the model clock paused and stepped, the model
// reset, saved and restored, the recording downloaded; and clicks from the keyboard and the wheel.
#include "host/serve/model_snapshot.h"
#include "host/serve/panel_session.h"

namespace host::serve {

PressResult PanelSession::click(int64_t gauge, int64_t x, int64_t y) {
    std::lock_guard lock(mutex_);
    return press_locked(gauge, x, y, {}, false);
}

void PanelSession::set_paused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused_ == paused) return;
    paused_ = paused;
    add_log_locked("page", paused ? "clock paused" : "clock running");
}

bool PanelSession::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void PanelSession::step() {
    std::lock_guard lock(mutex_);
    advance_locked();
}

void PanelSession::reset() {
    std::lock_guard lock(mutex_);
    engine_->model()->reset();
    add_log_locked("page", "model reset to its start values");
}

std::string PanelSession::save() const {
    std::lock_guard lock(mutex_);
    return save_snapshot(*engine_->model());
}

void PanelSession::restore(std::string_view saved) {
    std::lock_guard lock(mutex_);
    if (auto why = restore_snapshot(*engine_->model(), saved)) throw Refusal(Refusal::Reason::bad_input, *why);
    add_log_locked("page", "model restored from a saved file");
}

std::string PanelSession::recording_script(std::optional<uint64_t> frames) const {
    std::lock_guard lock(mutex_);
    return recorder_->script(frames);
}

std::string PanelSession::recording_expected(std::optional<uint64_t> frames) const {
    std::lock_guard lock(mutex_);
    return recorder_->expected(frames);
}

SessionRecorder::Cut PanelSession::recording_cut(std::optional<uint64_t> frames) const {
    std::lock_guard lock(mutex_);
    return recorder_->cut(frames);
}

std::string PanelSession::recording_piece(SessionRecorder::File file, const SessionRecorder::Cut& cut,
                                          std::size_t offset, std::size_t max) const {
    std::lock_guard lock(mutex_);
    return recorder_->piece(file, cut, offset, max);
}

RecordingStatus PanelSession::recording() const {
    std::lock_guard lock(mutex_);
    return recorder_->status();
}

}  // namespace host::serve
