// What the page takes out of the session and puts back: the model reset, saved and restored,
// the recording downloaded, and the gauges' pictures.
#include "host/serve/model_snapshot.h"
#include "host/serve/panel_session.h"

namespace host::serve {

std::vector<uint8_t> PanelSession::frame_png(std::size_t index) { return picture(index).png; }

PanelSession::Picture PanelSession::picture(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= engine_->size())
        throw Refusal(Refusal::Reason::unknown_gauge, "unknown gauge index " + std::to_string(index) + " (" +
                                                          std::to_string(engine_->size()) + " gauges)");
    return pictures_->picture(index);
}

void PanelSession::watch_pictures(bool on) { pictures_->watch(on); }

std::vector<PanelSession::Published> PanelSession::published_pictures() const {
    uint64_t handed_over = 0;
    return pictures_->published(handed_over);
}

std::vector<PanelSession::Published> PanelSession::published_pictures(uint64_t& handed_over) const {
    return pictures_->published(handed_over);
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
