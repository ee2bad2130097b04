/*
 * Passes each request for the recording on to the SessionRecorder under the session's lock, so a
 * read never overlaps a step that is appending to the files.
 */
#include "host/serve/session_recording.h"

namespace host::serve {

SessionRecording::SessionRecording(SessionCore& core, const std::string& replay, RecordingLimits limits)
    : core_(core), recorder_(core.engine, replay, limits, [&core](const std::string& why) {
          // Takes no lock here: the recorder stops inside an engine step or through stop_locked,
          // where the caller already holds core's mutex, and add_log_locked counts on that.
          core.add_log_locked("page", "recording stopped: " + why);
      }) {}

std::string SessionRecording::script(std::optional<uint64_t> frames) const {
    std::lock_guard lock(core_.mutex);
    return recorder_.script(frames);
}

std::string SessionRecording::expected(std::optional<uint64_t> frames) const {
    std::lock_guard lock(core_.mutex);
    return recorder_.expected(frames);
}

SessionRecording::Cut SessionRecording::cut(std::optional<uint64_t> frames) const {
    std::lock_guard lock(core_.mutex);
    return recorder_.cut(frames);
}

std::string SessionRecording::piece(File file, const Cut& cut, std::size_t offset, std::size_t max) const {
    std::lock_guard lock(core_.mutex);
    return recorder_.piece(file, cut, offset, max);
}

RecordingStatus SessionRecording::status() const {
    std::lock_guard lock(core_.mutex);
    return recorder_.status();
}

}  // namespace host::serve
